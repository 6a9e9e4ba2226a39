// Linked into the test programs that load Qt WebEngine. Chromium inside it frees
// objects through a base class of another size when a page closes, which
// AddressSanitizer stops the program for; the frames are all the engine's, and a
// sanitizer option cannot name a library, so these programs skip that one check.
// Our own code keeps it in every other test program.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
