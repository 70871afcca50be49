'use strict';
// The Revoke buttons of the list of paired sites.
(() => {
  const status = document.getElementById('status');
  for (const button of document.querySelectorAll('button[data-origin]')) {
    button.addEventListener('click', async () => {
      const origin = button.dataset.origin;
      button.disabled = true;
      try {
        const response = await fetch('/pairings/revoke', {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-Fontloop-Pair': '1' },
          body: JSON.stringify({ origin }),
          cache: 'no-store',
          credentials: 'omit',
        });
        if (!response.ok) throw new Error((await response.text()).trim() || `status ${response.status}`);
        button.closest('li').remove();
        status.textContent = `${origin} is no longer paired.`;
        if (!document.querySelector('button[data-origin]')) document.getElementById('none').hidden = false;
      } catch (error) {
        status.textContent = `Not revoked: ${error.message}`;
        button.disabled = false;
      }
    });
  }
})();
