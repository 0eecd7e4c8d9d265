# GLYPHS.COM: shows every character, for the DOSBox-X tests, which read the
# text screen back from the emulator's picture and learn each character's
# pixels here.  "GLYPHS" sets 80 x 25 text (mode 3), hides the cursor, puts
# the 256 characters of the code page in light grey on black from the top
# left corner (80 a row), creates GLYPHS.OK and waits for a key; then it sets
# mode 3 again (a clear screen, the cursor back) and ends.
    .code16
    .text
    .globl _start
_start:
    mov $0x0003, %ax
    int $0x10
    mov $0x0100, %ax
    mov $0x2000, %cx           # the cursor off
    int $0x10
    push %es
    mov $0xB800, %ax
    mov %ax, %es
    xor %di, %di
    mov $0x0700, %ax           # character 0, light grey on black
    mov $256, %cx
    cld
1:  stosw
    inc %al
    loop 1b
    pop %es
    mov $0x3C, %ah
    xor %cx, %cx
    mov $okName, %dx
    int $0x21
    jc 2f
    mov %ax, %bx
    mov $0x3E, %ah
    int $0x21
2:  xor %ax, %ax
    int $0x16
    mov $0x0003, %ax
    int $0x10
    mov $0x4C00, %ax
    int $0x21

okName: .asciz "GLYPHS.OK"
