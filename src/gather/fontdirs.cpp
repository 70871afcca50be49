#include "gather/fontdirs.h"

#include "gather/environment.h"
#include "gather/path.h"

namespace fontloop::gather {

std::vector<std::string> getFontDirectories() {
  return {
      path::Join({EnvironmentVariable("windir"), "Fonts"}),
      path::Join({EnvironmentVariable("localappdata"), "Microsoft", "Windows", "Fonts"}),
  };
}

}  // namespace fontloop::gather
