/* A fixed stub that takes no input, keeps no state and returns 0. */
int qt_layout_fixture(void) { return 0; }
