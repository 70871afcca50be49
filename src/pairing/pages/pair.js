'use strict';
// The pairing window's own script. Allow is enabled only when all of these
// hold, and a second after they last began to hold: the site that asked has
// answered this window's hello (so it is the page that opened the window,
// and is still there); the window is visible and focused; and the site's
// whole name and the Allow button are inside the window. A press (pointer or
// key) that began before Allow was enabled clicks nothing.
(() => {
  const WAIT_MS = 1000;
  const main = document.getElementById('pair');
  const origin = main.dataset.origin;
  const ticket = main.dataset.ticket;
  const allow = document.getElementById('allow');
  const deny = document.getElementById('deny');
  const status = document.getElementById('status');
  const name = document.getElementById('origin');

  let heard = false;
  let finished = false;
  let timer = 0;
  let enabledAt = Infinity;
  let pressedAt = -Infinity;

  const say = (text) => { status.textContent = text; };
  const inside = (element) => {
    const box = element.getBoundingClientRect();
    return box.top >= 0 && box.left >= 0 && box.bottom <= window.innerHeight && box.right <= window.innerWidth;
  };

  function disable() {
    clearTimeout(timer);
    timer = 0;
    allow.disabled = true;
    enabledAt = Infinity;
  }

  // Disables Allow, then enables it a second later if everything still holds.
  function arm() {
    disable();
    if (finished || !heard) return;
    if (document.visibilityState !== 'visible' || !document.hasFocus()) {
      say('Allow becomes available once this window is in front.');
      return;
    }
    if (!inside(name) || !inside(allow)) {
      say('Make this window larger: the whole name of the site must show.');
      return;
    }
    say('');
    timer = setTimeout(() => {
      timer = 0;
      allow.disabled = false;
      enabledAt = performance.now();
    }, WAIT_MS);
  }

  for (const type of ['pointerdown', 'mousedown', 'touchstart', 'keydown']) {
    window.addEventListener(type, (event) => {
      // A key held down since before Allow was enabled repeats; it is no new press.
      if (type === 'keydown' && event.repeat) return;
      pressedAt = Math.max(pressedAt, event.timeStamp);
    }, true);
  }
  for (const type of ['focus', 'blur', 'resize', 'scroll']) window.addEventListener(type, arm);
  document.addEventListener('visibilitychange', arm);

  function tellOpener(message) {
    try {
      window.opener?.postMessage(message, origin);
    } catch {
      // The site is gone.
    }
  }

  async function grant() {
    finished = true;
    disable();
    deny.disabled = true;
    say('Connecting…');
    try {
      const response = await fetch('/pair/grant', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Fontloop-Pair': '1' },
        body: JSON.stringify({ origin, ticket }),
        cache: 'no-store',
        credentials: 'omit',
      });
      const text = await response.text();
      if (!response.ok) throw new Error(text.trim() || `status ${response.status}`);
      const { key } = JSON.parse(text);
      tellOpener({ type: 'fontloop-pair', port: Number(location.port), key });
      say('Done. This window closes now.');
      window.close();
    } catch (error) {
      say(`Not connected: ${error.message}`);
      deny.textContent = 'Close';
      deny.disabled = false;
    }
  }

  allow.addEventListener('click', (event) => {
    if (!event.isTrusted || allow.disabled || finished || pressedAt < enabledAt) return;
    grant();
  });
  deny.addEventListener('click', () => {
    if (!finished) tellOpener({ type: 'fontloop-pair-denied' });
    finished = true;
    disable();
    window.close();
  });

  // The hello: only the page named, still this window's opener, can answer
  // it, and only while it waits for this window.
  const nonce = Array.from(crypto.getRandomValues(new Uint8Array(16)), (b) => b.toString(16).padStart(2, '0')).join('');
  window.addEventListener('message', (event) => {
    if (event.source !== window.opener || event.origin !== origin) return;
    if (event.data?.type !== 'fontloop-pair-hello' || event.data.nonce !== nonce || heard) return;
    heard = true;
    arm();
  });
  if (!window.opener) {
    say('Only the site that asks can open this window. Close it and connect from the site.');
  } else {
    say('Waiting for the site…');
    tellOpener({ type: 'fontloop-pair-hello', nonce });
  }
})();
