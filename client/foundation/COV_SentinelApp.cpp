#include "COV_SentinelApp.h"

namespace vimra {

COV_SentinelApp theApp;

}  // namespace vimra
