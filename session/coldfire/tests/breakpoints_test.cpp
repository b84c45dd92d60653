#include "session_fixture.h"
