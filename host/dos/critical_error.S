        .code16
/* Critical errors (a drive not ready, a write-protected disk) are answered
   "fail", so that the DOS call returns an error instead of prompting. */
        .text
        .globl  dos_critical_error
dos_critical_error:
        movb    $3, %al
        iret
