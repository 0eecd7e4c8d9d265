# Start-up code of the DOS programs (small-model MZ: code in one segment,
# data, heap and stack in another, DS = ES = SS), and the entry of the one
# interrupt handler written in C++.
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
# The processor check comes first and uses only 8086 instructions: the rest of
# the program is 386 code.  FLAGS bits 12-15 cannot be cleared on an 8086,
# 8088 or 80186, and cannot be set (NT, IOPL) on an 80286 in real mode.
    pushf                     # the caller's flags, put back below
    pushf
    pop %ax
    mov %ax, %cx
    and $0x0FFF, %ax          # try to clear bits 12-15
    push %ax
    popf
    pushf
    pop %ax
    and $0xF000, %ax
    cmp $0xF000, %ax
    je notA386                # they stay set: 8086, 8088, 80186
    or $0xF000, %cx           # try to set them
    push %cx
    popf
    pushf
    pop %ax
    test $0xF000, %ax
    jz notA386                # they stay clear: 80286
    popf
    jmp is386
notA386:
    popf
    push %cs
    pop %ds
    mov $cpuMessage, %dx
    mov $0x09, %ah
    int $0x21
    mov %ss:cpuRefusalStatus, %al   # each program's own exit status
    mov $0x4C, %ah
    int $0x21
cpuMessage:
    .ascii "This program needs an 80386 or later processor.\r\n$"

is386:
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

# INT 23h while the program holds breaks: DOS found Ctrl-Break or Ctrl-C.
# The break is counted and DOS goes on with the call it was in (IRET); the
# program reads the count when it chooses.  INT 1Bh, the BIOS's call on
# Ctrl-Break, comes here too: counted, and not passed on to DOS, which then
# never learns of it (no "^C" on the screen, no break left for the next
# program).
    .globl breakReturn
breakReturn:
    incw %cs:breaksSeen
    iret

    .globl dataSegment
    .globl interruptBody
    .globl breaksSeen
breaksSeen: .word 0
dataSegment: .word 0
savedSs: .word 0
savedEsp: .long 0
interruptBody: .long 0

    .section .bss
    .balign 16
interruptStack: .space 1024
interruptStackTop:

# The exit status of the refusal where the program names none of its own (see
# the entries): 1, a failure.
    .section .rodata.cpuRefusalStatus, "a"
    .weak cpuRefusalStatus
cpuRefusalStatus: .byte 1
