// A fake fetch for the client's unit tests: `routes(url, init)` returns a
// Response (or a Promise of one), or throws like a refused connection. Every
// call is recorded. Unless `faces` is set, the fake is a service of before
// "/font/faces", which answers that path as any unknown one.
export function fakeFetch(routes, { faces = false } = {}) {
  const calls = [];
  const fetch = async (url, init = {}) => {
    calls.push({ url: new URL(url), init });
    if (!faces && new URL(url).pathname === '/font/faces') return notFound();
    return routes(new URL(url), init);
  };
  return { fetch, calls };
}

// What the service answers for a path it does not know.
export const notFound = () =>
  new Response('404 page not found\n', { status: 404, headers: { 'Content-Type': 'text/plain; charset=utf-8' } });

export function refused() {
  throw new TypeError('fetch failed');
}

export const json = (body, headers = {}) =>
  new Response(JSON.stringify(body), { status: 200, headers: { 'Content-Type': 'application/json;charset=UTF-8', ...headers } });

export const serviceError = (text) =>
  new Response(`${text}\n`, { status: 500, headers: { 'Content-Type': 'text/plain; charset=utf-8' } });

// The browser's permission for a page to reach 127.0.0.1, as
// navigator.permissions.query() gives it: `set(state)` answers it, firing
// `change` as the browser does.
export function fakePermission(state = 'prompt') {
  const status = new EventTarget();
  status.state = state;
  status.set = (next) => {
    status.state = next;
    status.dispatchEvent(new Event('change'));
  };
  return status;
}

// A page's window as the client reads it: its location, and the Permissions
// API knowing `loopback-network` when a permission is given.
export function fakePage(href, { permission = null, vendor = 'Google Inc.' } = {}) {
  const location = new URL(href);
  const permissions = {
    query: async ({ name }) => {
      if (permission && name === 'loopback-network') return permission;
      throw new TypeError(`unknown permission ${name}`);
    },
  };
  return { location, navigator: { permissions, vendor } };
}

// A fetch that holds a request until it is aborted, as a browser holds one
// while it asks the user.
export function held(init) {
  return new Promise((_, reject) => {
    init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
  });
}
