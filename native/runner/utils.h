// The program's command line, handed whole to the app module: the program reads no option of
// its own.
#pragma once

#include <string>
#include <vector>

namespace volmera_host {

// The arguments after the program name, in order, one element per argument; an argument that
// is not valid UTF-8 becomes "" in its place.
std::vector<std::string> CollectCommandLineArgs(int argc, const char* const* argv);

// `argument` when it is valid UTF-8 (null gives ""). Like the UTF-16 command line elsewhere it
// is cut after 32767 UTF-16 units; a cut through a surrogate pair, and any invalid byte
// sequence, gives "".
std::string CommandLineArgToUtf8(const char* argument);

}  // namespace volmera_host
