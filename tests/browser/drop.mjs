// What the browser reader's tests do on its page: drop a file on it, as
// the browser hands a dropped file to the page.
export async function dropFile(page, name, bytes) {
  await page.evaluate(({ name, b64 }) => {
    const binary = atob(b64);
    const data = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) data[i] = binary.charCodeAt(i);
    const transfer = new DataTransfer();
    transfer.items.add(new File([data], name, { type: 'application/zip' }));
    document.getElementById('stage').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true,
                                                                             cancelable: true }));
  }, { name, b64: Buffer.from(bytes).toString('base64') });
}
