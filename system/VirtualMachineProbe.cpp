#include "VirtualMachineProbe.h"

#include <windows.h>

#include <cstdint>

// Each probe returns its answer in eax; a fault between its *_fault and
// *_resume labels resumes at *_resume with eax 0 (see ProbeFaultHandler).
extern "C" {
uint32_t qv_vmware_probe();
uint32_t qv_virtualpc_probe();
extern const char qv_vmware_fault[], qv_vmware_resume[];
extern const char qv_virtualpc_fault[], qv_virtualpc_resume[];
}

asm(R"(
    .text
    .globl _qv_vmware_probe, _qv_vmware_fault, _qv_vmware_resume
_qv_vmware_probe:
    pushl %ebx
    movl $0x564D5868, %eax
    xorl %ebx, %ebx
    movl $10, %ecx
    movl $0x5658, %edx
_qv_vmware_fault:
    inl %dx, %eax
    movl %ebx, %eax
_qv_vmware_resume:
    popl %ebx
    ret

    .globl _qv_virtualpc_probe, _qv_virtualpc_fault, _qv_virtualpc_resume
_qv_virtualpc_probe:
    pushl %ebx
    xorl %ebx, %ebx
_qv_virtualpc_fault:
    .byte 0x0F, 0x3F, 0x07, 0x0B
    movl $1, %eax
_qv_virtualpc_resume:
    popl %ebx
    ret
)");

namespace qv {

namespace {

constexpr uint32_t kVMwareMagic = 0x564D5868;

bool Within(DWORD eip, const char* from, const char* to) {
    return eip >= reinterpret_cast<uintptr_t>(from) && eip < reinterpret_cast<uintptr_t>(to);
}

// Any fault inside a probe means "not this machine": resume after it with eax 0.
LONG CALLBACK ProbeFaultHandler(EXCEPTION_POINTERS* pointers) {
    CONTEXT* context = pointers->ContextRecord;
    const char* resume = nullptr;
    if (Within(context->Eip, qv_vmware_fault, qv_vmware_resume))
        resume = qv_vmware_resume;
    else if (Within(context->Eip, qv_virtualpc_fault, qv_virtualpc_resume))
        resume = qv_virtualpc_resume;
    if (!resume) return EXCEPTION_CONTINUE_SEARCH;
    context->Eip = static_cast<DWORD>(reinterpret_cast<uintptr_t>(resume));
    context->Eax = 0;
    return EXCEPTION_CONTINUE_EXECUTION;
}

// The handler is first in line while a probe runs.
template <typename Probe>
uint32_t Guarded(Probe probe) {
    void* handler = AddVectoredExceptionHandler(1, ProbeFaultHandler);
    if (!handler) return 0;  // unguarded, the probe is not run at all
    const uint32_t answer = probe();
    RemoveVectoredExceptionHandler(handler);
    return answer;
}

}  // namespace

bool VMwareBackdoorAnswers() {
    return Guarded(qv_vmware_probe) == kVMwareMagic;
}

bool VirtualPcInstructionRuns() {
    return Guarded(qv_virtualpc_probe) != 0;
}

}  // namespace qv
