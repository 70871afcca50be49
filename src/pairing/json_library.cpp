// Boost.JSON, compiled into this program once (it ships as headers).
#include <boost/json/src.hpp>
