// The virtual-bus instantiation, so that users of Cpu<Bus> do not each
// compile the whole core.
#include "sim/hc12/Cpu.h"

namespace hc12 {

template class Cpu<Bus>;

}  // namespace hc12
