#pragma once
// A test's private folders for a program it starts: the folder itself, the program's config
// folder cfg/ and its runtime folder run/ (the owner's alone, as a runtime folder must be),
// all removed afterwards.
#include "testing/temp_dir.h"

namespace varnok::test {

class ProgramFolder : public TempDir {
public:
    ProgramFolder();
};

} // namespace varnok::test
