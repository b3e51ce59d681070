// The virtual-machine probes of "Get System Settings": instructions that only a
// VMware or Virtual PC machine answers and that fault everywhere else. A
// vectored exception handler turns the fault into "no", so a probe can never end
// the engine.
#pragma once

namespace qv {

// The VMware back door (port 0x5658, magic 0x564D5868, command 10) echoes the magic.
bool VMwareBackdoorAnswers();
// The Virtual PC extension instruction (0F 3F 07 0B) runs without a fault.
bool VirtualPcInstructionRuns();

}  // namespace qv
