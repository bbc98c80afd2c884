/* The switch of the resident's entries and hooks to the resident's own
   stack and data, and back to the caller's: one sequence wherever the
   resident is entered. The caller's SS:ESP go to the two slots named. */
#pragma once

#ifdef __ASSEMBLER__
        .macro  to_resident_stack ss_slot, esp_slot
        movw    %ss, %cs:\ss_slot
        movl    %esp, %cs:\esp_slot
        movw    %cs:halyard_own_data, %ss
        movl    $resident_stack_top, %esp
        pushal
        .endm

        .macro  to_caller_stack ss_slot, esp_slot
        movw    %cs:\ss_slot, %ss
        movl    %cs:\esp_slot, %esp
        .endm
#endif
