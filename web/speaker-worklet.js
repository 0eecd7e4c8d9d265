// The PC's sound (its speaker among the rest) as it reaches the loudspeakers:
// blocks of samples come from the page through the port and are played in
// order.  When the emulator falls behind, silence fills the gap; when the
// queue grows past a quarter of a second (the page was busy), the oldest
// samples are dropped so that a beep is heard when the key is pressed.
class Speaker extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];
    this.offset = 0;
    this.queued = 0;
    this.port.onmessage = (e) => {
      if (e.data === "flush") {
        this.queue = [];
        this.offset = 0;
        this.queued = 0;
        return;
      }
      this.queue.push(e.data);
      this.queued += e.data.length;
      const limit = sampleRate / 4;
      while (this.queued - this.offset > limit && this.queue.length > 1) {
        this.queued -= this.queue[0].length;
        this.queue.shift();
        this.offset = 0;
      }
    };
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    let i = 0;
    while (i < out.length && this.queue.length > 0) {
      const block = this.queue[0];
      const n = Math.min(out.length - i, block.length - this.offset);
      out.set(block.subarray(this.offset, this.offset + n), i);
      i += n;
      this.offset += n;
      if (this.offset === block.length) {
        this.queue.shift();
        this.queued -= block.length;
        this.offset = 0;
      }
    }
    out.fill(0, i);
    return true;
  }
}
registerProcessor("quorvex-speaker", Speaker);
