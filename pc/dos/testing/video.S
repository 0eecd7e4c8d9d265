# VIDEO.COM: sets up and records the display for the DOSBox tests.
#
#   VIDEO M hh   set video mode hh (hex) with INT 10h function 00h
#   VIDEO F      load the 8x8 font (INT 10h 1112h): 43 rows on an EGA, 50 on a VGA
#   VIDEO T      load the 8x14 font (INT 10h 1111h): 28 rows on a VGA
#   VIDEO P n    select display page n (INT 10h function 05h)
#   VIDEO E      clear the EGA information byte 0040:0087 (DOSBox sets it on
#                every machine type; a program then never takes its CGA path)
#   VIDEO S      append a line to VIDEO.TXT: the BIOS mode (0049h), columns
#                (004Ah), rows less one (0084h), active page (0062h), equipment
#                word (0010h), EGA byte (0087h), keyboard shift flags
#                (0017h and 0018h), page size (004Ch), page offset (004Eh) and
#                cursor shape (0060h), in hex
#include "routines.inc"
    .code16
    .text
    .globl _start
_start:
    mov $0x81, %si
    call skipBlanks
    lodsb
    and $0xDF, %al
    cmp $'M', %al
    je setMode
    cmp $'F', %al
    je font
    cmp $'T', %al
    je font14
    cmp $'P', %al
    je page
    cmp $'E', %al
    je noEga
    cmp $'S', %al
    je state
    mov $0x4C01, %ax
    int $0x21

setMode:
    call hexArgument
    xor %ah, %ah
    int $0x10
    jmp done

font:
    mov $0x1112, %ax
    xor %bl, %bl
    int $0x10
    jmp done

font14:
    mov $0x1111, %ax
    xor %bl, %bl
    int $0x10
    jmp done

page:
    call hexArgument
    mov $0x05, %ah
    int $0x10
    jmp done

noEga:
    push %ds
    mov $0x40, %ax
    mov %ax, %ds
    movb $0, 0x87
    pop %ds
    jmp done

state:
    mov $line, %di
    push %ds
    mov $0x40, %ax
    mov %ax, %fs
    pop %ds
    mov %fs:0x49, %al
    call hexByte
    mov %fs:0x4A, %al
    call hexByte
    mov %fs:0x84, %al
    call hexByte
    mov %fs:0x62, %al
    call hexByte
    mov %fs:0x11, %al
    call hexByte
    dec %di
    mov %fs:0x10, %al
    call hexByte
    mov %fs:0x87, %al
    call hexByte
    mov %fs:0x17, %al
    call hexByte
    mov %fs:0x18, %al
    call hexByte
    mov $0x4C, %bx
    call hexWord
    mov $0x4E, %bx
    call hexWord
    mov $0x60, %bx
    call hexWord
    movw $0x0A0D, -1(%di)
    inc %di
    mov $0x3D01, %ax           # open for writing, or create
    mov $fileName, %dx
    int $0x21
    jnc 1f
    mov $0x3C00, %ax
    xor %cx, %cx
    int $0x21
    jc fail
1:  mov %ax, %bx
    mov $0x4202, %ax           # to the end
    xor %cx, %cx
    xor %dx, %dx
    int $0x21
    mov $0x40, %ah
    mov %di, %cx
    sub $line, %cx
    mov $line, %dx
    int $0x21
    mov $0x3E, %ah
    int $0x21
done:
    exitOkOrFail

skipBlanksRoutine

# AL = the hex number after the letter.
hexArgument:
    call skipBlanks
    xor %bl, %bl
1:  lodsb
    sub $'0', %al
    jb 2f
    cmp $9, %al
    jbe 3f
    and $0xDF, %al
    sub $7, %al
    cmp $15, %al
    ja 2f
3:  shl $4, %bl
    or %al, %bl
    jmp 1b
2:  mov %bl, %al
    ret

# Writes the BIOS data word at 0040:BX as four hex digits and a space at DI.
hexWord:
    mov %fs:1(%bx), %al
    call hexByte
    dec %di
    mov %fs:(%bx), %al
    jmp hexByte

# Writes AL as two hex digits and a space at DI.
hexByte:
    mov %al, %ah
    shr $4, %al
    call digit
    mov %ah, %al
    and $15, %al
    call digit
    movb $' ', (%di)
    inc %di
    ret
digit:
    add $'0', %al
    cmp $'9', %al
    jbe 1f
    add $7, %al
1:  mov %al, (%di)
    inc %di
    ret

fileName:   .asciz "VIDEO.TXT"
line:       .space 64
