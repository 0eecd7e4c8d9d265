# Start-up code of the DOS programs (small-model MZ: code in one segment,
# data, heap and stack in another, DS = ES = SS), and the entry of the one
# interrupt handler written in C++.
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    mov %ss, %ax              # DOS set SS from the header: the data segment
    mov %ax, %ds
    mov %es, %bx              # ES holds the PSP segment at entry
    mov %ax, %es
    mov %ax, %cs:dataSegment
    cld
    mov $__bss_start, %di
    mov $__bss_end, %cx
    sub %di, %cx
    xor %al, %al
    rep stosb
    mov %bx, pspSegment
    movzwl %sp, %esp
    calll DosStart            # never returns
    mov $0x4C01, %ax
    int $0x21

# The interrupt entry: saves every register, sets DS and ES to the program's
# data, switches to a private stack, calls the C++ body and returns with IRET.
    .globl interruptThunk
interruptThunk:
    pushal
    push %ds
    push %es
    push %fs
    push %gs
    mov %cs:dataSegment, %ax
    mov %ax, %ds
    mov %ax, %es
    mov %ss, %cs:savedSs
    mov %esp, %cs:savedEsp
    mov %ax, %ss
    mov $interruptStackTop, %esp
    cld
    calll *%cs:interruptBody
    mov %cs:savedSs, %ss
    mov %cs:savedEsp, %esp
    pop %gs
    pop %fs
    pop %es
    pop %ds
    popal
    iret

    .globl dataSegment
    .globl interruptBody
dataSegment: .word 0
savedSs: .word 0
savedEsp: .long 0
interruptBody: .long 0

    .section .bss
    .balign 16
interruptStack: .space 1024
interruptStackTop:
