/* The service gate on real memory. binding_dos_gate is called from C++
   (32-bit slots; EBX, ESI, EDI, EBP, ES and a clear direction flag belong
   to the caller): it pushes the argument words as a client does, last
   first, and near-calls binding_service_gate, which does what the gate
   does for a client of the resident's. */
        .code16
        .text

/* uint32_t binding_dos_gate(const uint16_t* words, uint32_t count,
                             uint32_t number): DX:AX of the answer. */
        .globl  binding_dos_gate
binding_dos_gate:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    %esp, %ebp
        movl    20(%ebp), %esi
        movl    24(%ebp), %ecx
        movl    28(%ebp), %ebx
        leal    (%esi,%ecx,2), %esi
        testl   %ecx, %ecx
        jz      2f
1:      subl    $2, %esi
        pushw   (%esi)
        decl    %ecx
        jnz     1b
2:      callw   binding_service_gate
        /* The dispatcher kept BP: the frame goes, whatever it left of it. */
        movzwl  %bp, %esp
        pushw   %ds
        popw    %es
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        movzwl  %ax, %eax
        shll    $16, %edx
        orl     %edx, %eax
        retl

/* Entered by a near call with the arguments above the return offset and
   the service number in BX. SI, DI and the return offset go to the static
   save area, so that the dispatcher finds the first argument 8 bytes above
   its stack pointer: return offset, return segment, flags, continuation. */
binding_service_gate:
        popw    binding_gate_save+4
        movw    %si, binding_gate_save
        movw    %di, binding_gate_save+2
        pushw   $binding_gate_continue
        pushw   %ds
        popw    %es
        pushfw
        lcallw  *binding_gate_entry
binding_gate_continue:
        movw    binding_gate_save, %si
        movw    binding_gate_save+2, %di
        movw    %bx, %dx
        cld
        jmpw    *binding_gate_save+4
