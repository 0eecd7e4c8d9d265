# FEEDER.COM: a resident key feeder for testing the DOS programs in DOSBox.
#
# "FEEDER" loads the script KEYS.BIN from the current directory, hooks the
# timer tick (INT 1Ch) and stays resident.  On each tick, when the BIOS
# keyboard buffer is empty, it takes the script's next 16-bit word:
#   0000h        end of the script
#   FFFEh n      wait n ticks
#   FFFFh        copy the screen (4000 bytes of B800:0000, B000:0000 in
#                mode 7) and the cursor
#                position (2 bytes) into the next of 8 dump slots
#   anything else  a key (scan code in the high byte, character in the low
#                byte), put into the buffer with INT 16h function 05h
# "FEEDER S" (run after the program under test) writes the dumps taken to
# SCREEN0.BIN ... SCREEN7.BIN and unhooks the resident copy.
#include "routines.inc"
    .code16
    .text
    .globl _start
_start:
    jmp main

signature:  .ascii "QVFEEDER"
oldTick:    .long 0
position:   .word 0
waitTicks:  .word 0
dumpCount:  .word 0
busy:       .byte 0
dumpName:   .ascii "SCREEN0.BIN"
            .byte 0
keysName:   .ascii "KEYS.BIN"
            .byte 0

tick:
    pushf
    lcallw *%cs:oldTick
    cmpb $0, %cs:busy
    jne 9f
    movb $1, %cs:busy
    push %ax
    push %bx
    push %cx
    push %si
    push %di
    push %ds
    push %es
    cmpw $0, %cs:waitTicks
    je 1f
    decw %cs:waitTicks
    jmp 8f
1:  mov $0x40, %ax
    mov %ax, %ds
    mov 0x1A, %ax
    cmp 0x1C, %ax              # keys still waiting: let the program read them
    jne 8f
    mov %cs:position, %si
    mov %cs:script(%si), %cx
    cmp $0, %cx
    je 8f
    addw $2, %cs:position
    cmp $0xFFFE, %cx
    jne 2f
    mov %cs:script+2(%si), %cx
    mov %cx, %cs:waitTicks
    addw $2, %cs:position
    jmp 8f
2:  cmp $0xFFFF, %cx
    jne 3f
    mov %cs:dumpCount, %ax
    cmp $8, %ax
    jae 8f
    mov $4002, %bx
    mul %bx                    # ax = slot offset
    mov %ax, %di
    add $dumps, %di
    push %cs
    pop %es
    mov $0xB800, %ax
    cmpb $7, 0x49              # DS = 0040h: mode 7 is the monochrome screen
    jne 4f
    mov $0xB000, %ax
4:  mov %ax, %ds
    xor %si, %si
    mov $2000, %cx
    cld
    rep movsw
    mov $0x40, %ax
    mov %ax, %ds
    mov 0x50, %ax
    stosw
    incw %cs:dumpCount
    jmp 8f
3:  mov $0x05, %ah
    int $0x16
8:  pop %es
    pop %ds
    pop %di
    pop %si
    pop %cx
    pop %bx
    pop %ax
    movb $0, %cs:busy
9:  iret

script:     .space 4096
dumps:      .space 8 * 4002
residentEnd:

main:
    installOrSave

install:
    mov $0x3D00, %ax           # open KEYS.BIN
    mov $keysName, %dx
    int $0x21
    jc fail
    mov %ax, %bx
    mov $0x3F, %ah
    mov $4094, %cx
    mov $script, %dx
    int $0x21
    mov $0x3E, %ah
    int $0x21
    mov $0x351C, %ax
    int $0x21
    mov %bx, oldTick
    mov %es, oldTick+2
    mov $0x251C, %ax
    mov $tick, %dx
    int $0x21
    stayResident

save:
    findResident 0x1C            # the resident copy owns the tick vector now
    push %es
    pop %fs                    # FS = the resident copy
    xor %bp, %bp               # slot number
1:  cmp %fs:dumpCount, %bp
    jae 2f
    mov %bp, %ax
    add $'0', %al
    mov %al, dumpName+6
    mov $0x3C00, %ax
    xor %cx, %cx
    mov $dumpName, %dx
    int $0x21
    jc fail
    mov %ax, %bx
    mov %bp, %ax
    mov $4002, %cx
    mul %cx
    add $dumps, %ax
    mov %ax, %dx
    push %ds
    push %fs
    pop %ds
    mov $0x40, %ah
    mov $4002, %cx
    int $0x21
    pop %ds
    mov $0x3E, %ah
    int $0x21
    inc %bp
    jmp 1b
2:  push %ds                   # unhook
    lds %fs:oldTick, %dx
    mov $0x251C, %ax
    int $0x21
    pop %ds
    exitOkOrFail
