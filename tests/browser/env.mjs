// What the browser tests share: their settings from ctest and the browser driver.
export const { chromium, devices } = await import('playwright-core').catch(() => {
  throw new Error('playwright-core is not installed in tests/browser: run scripts/setup.sh');
});

export function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; run this test through ctest`);
  return value;
}
