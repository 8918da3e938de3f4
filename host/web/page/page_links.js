// A recording as a link and back: the recording, deflated by the browser
// and in base64url, in the address's fragment, so that no server is
// needed. Pure functions of the bytes and the text, shared as
// window.vqLinks; the page adds the address they go after.
'use strict';
window.vqLinks = (() => {
  const LINK_PREFIX = '#rec=';
  const LARGEST_RECORDING = 16 << 20;  // bytes; the verifier refuses more

  async function deflated(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // The bytes inflated, up to the largest recording; an error beyond.
  async function inflated(bytes) {
    const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
    const parts = [];
    let size = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.length;
      if (size > LARGEST_RECORDING) {
        reader.cancel();
        throw new RangeError('larger than any recording (16 MiB)');
      }
      parts.push(value);
    }
    const whole = new Uint8Array(size);
    let at = 0;
    for (const part of parts) {
      whole.set(part, at);
      at += part.length;
    }
    return whole;
  }

  function base64url(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function fromBase64url(text) {
    if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
    const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  // The text a link carries after its prefix: the bytes deflated, in base64url.
  const packed = async (bytes) => base64url(await deflated(bytes));

  // The recording that text carries: { bytes } or { refusal }.
  async function unpacked(text) {
    const bytes = fromBase64url(text);
    if (!bytes || bytes.length === 0) return { refusal: 'This link holds no recording: it has been cut or changed (it is not base64url).' };
    try {
      return { bytes: await inflated(bytes) };
    } catch (e) {
      if (e instanceof RangeError) return { refusal: 'This link holds no recording: ' + e.message + '.' };
      return { refusal: 'This link holds no recording: it has been cut or changed (it does not inflate).' };
    }
  }

  return { LINK_PREFIX, LARGEST_RECORDING, packed, unpacked };
})();
