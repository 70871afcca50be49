#include "gather/fontdirs.h"

namespace fontloop::gather {

// Windows names its font directories only through the two variables.
std::optional<FontDirectories> FontDirectoriesWithoutVariables() { return std::nullopt; }

}  // namespace fontloop::gather
