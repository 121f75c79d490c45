#pragma once
// The folder the program starts in, which the window records as the folder of "kelv.cfg".
// Started from a terminal, that is the working directory as given. A desktop launcher starts
// programs in the home folder, so its entry asks for the user's configuration folder instead.

#include <string>
#include <string_view>

#include "desktop_entry.h"

namespace tessivo {

// Removes every `option` before a "--" from the command line, keeping the order of the other
// arguments and argv[argc] as the null pointer; true when it was there.
bool TakeOption(int& argc, char** argv, std::string_view option);

// $XDG_CONFIG_HOME/tessivo, or $HOME/.config/tessivo when XDG_CONFIG_HOME is unset, empty or
// relative (as the base directory rules say); empty when neither names an absolute folder.
std::string ConfigFolder(const char* xdg_config_home, const char* home);

// Creates `folder` and any missing parents (readable by the user only) and makes it the
// working directory. On failure the working directory stays as it was and `why_not` says why.
bool EnterFolder(const std::string& folder, std::string& why_not);

// The configuration folder from this process's environment becomes the working directory;
// when it cannot, a line on stderr says so and the player keeps the folder it was started in.
void EnterConfigFolder();

}  // namespace tessivo
