// The speakers' end of the page: plays the card's output as the page hands it over, and tells
// the page how far the sound has got (the clock the pictures follow) and how loud it was.
class VeskaOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];    // {left, right, step}: step = card frames per output frame
    this.position = 0;   // in the first chunk, in card frames
    this.consumed = 0;   // card frames played since the start
    this.peak = 0;
    this.quanta = 0;
    this.port.onmessage = (event) => {
      const message = event.data;
      if (message.flush) {
        this.chunks = [];
        this.position = 0;
        this.consumed = message.consumed;
      } else {
        this.chunks.push(message);
      }
    };
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    for (let i = 0; i < left.length; i++) {
      let chunk = this.chunks[0];
      while (chunk && this.position >= chunk.left.length) {
        this.position -= chunk.left.length;
        this.chunks.shift();
        chunk = this.chunks[0];
      }
      if (!chunk) {
        left[i] = 0;
        right[i] = 0;
        continue;
      }
      const at = Math.floor(this.position);
      const fraction = this.position - at;
      const next = Math.min(at + 1, chunk.left.length - 1);
      // At the card's own rate (step 1) the fraction is always 0: the samples pass unchanged.
      left[i] = chunk.left[at] + (chunk.left[next] - chunk.left[at]) * fraction;
      right[i] = chunk.right[at] + (chunk.right[next] - chunk.right[at]) * fraction;
      this.peak = Math.max(this.peak, Math.abs(left[i]), Math.abs(right[i]));
      this.position += chunk.step;
      this.consumed += chunk.step;
    }
    if (++this.quanta % 4 === 0) {
      this.port.postMessage({consumed: this.consumed, peak: this.peak, time: currentTime});
      this.peak = 0;
    }
    return true;
  }
}

registerProcessor('veska-output', VeskaOutput);
