// Browser keys to the emulator's key codes, by the key's place on the
// keyboard (KeyboardEvent.code), never by the character it types: the PC
// has a US keyboard, so the key left of Enter on any layout is the PC's
// key there, and the hot-key editor gets the scan code of the key pressed.
// The emulator's codes are GLFW's (letters and digits are their ASCII codes).

const named = {
  Space: 32, Quote: 39, Comma: 44, Minus: 45, Period: 46, Slash: 47,
  Semicolon: 59, Equal: 61, BracketLeft: 91, Backslash: 92, BracketRight: 93,
  Backquote: 96, IntlBackslash: 92,
  Escape: 256, Enter: 257, Tab: 258, Backspace: 259, Insert: 260, Delete: 261,
  ArrowRight: 262, ArrowLeft: 263, ArrowDown: 264, ArrowUp: 265,
  PageUp: 266, PageDown: 267, Home: 268, End: 269,
  CapsLock: 280, ScrollLock: 281, NumLock: 282, PrintScreen: 283, Pause: 284,
  NumpadDecimal: 330, NumpadDivide: 331, NumpadMultiply: 332, NumpadSubtract: 333,
  NumpadAdd: 334, NumpadEnter: 335, NumpadEqual: 336,
  ShiftLeft: 340, ControlLeft: 341, AltLeft: 342,
  ShiftRight: 344, ControlRight: 345, AltRight: 346,
  ContextMenu: 348,
};

// The emulator's code for a KeyboardEvent.code, or 0 for a key the PC lacks
// (the Windows keys, media keys, F13 and up).
export function emulatorKey(code) {
  if (code in named) return named[code];
  let m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1].charCodeAt(0);
  m = /^Digit([0-9])$/.exec(code);
  if (m) return 48 + Number(m[1]);
  m = /^Numpad([0-9])$/.exec(code);
  if (m) return 320 + Number(m[1]);
  m = /^F([0-9]{1,2})$/.exec(code);
  if (m && Number(m[1]) >= 1 && Number(m[1]) <= 12) return 289 + Number(m[1]);
  return 0;
}
