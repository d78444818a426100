// The exit codes of the programs (the editor, the font tool, the icon maker,
// the example): one meaning in each, as the README and the man pages give it.
#pragma once

namespace host {

// The run, or the work asked for, ended well.
inline constexpr int kExitOk = 0;
// It failed once it had started; a message says what failed.
inline constexpr int kExitFailure = 1;
// It could not start: a refused command line, or a file, folder or window
// that cannot be used.
inline constexpr int kExitUsage = 2;

}  // namespace host
