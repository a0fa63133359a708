// The dependent build of the log library double imports LogSupport.dll, as a host's
// library may import libraries of its own, so loading it makes Windows search for that DLL.
extern "C" __declspec(dllimport) int LogSupportVersion();

namespace {
// Runs when the library is attached; the reference is what keeps the import.
const int support_version = LogSupportVersion();
}  // namespace
