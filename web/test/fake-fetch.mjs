// A fake fetch for the client's unit tests: `routes(url, init)` returns a
// Response (or a Promise of one), or throws like a refused connection. Every
// call is recorded.
export function fakeFetch(routes) {
  const calls = [];
  const fetch = async (url, init = {}) => {
    calls.push({ url: new URL(url), init });
    return routes(new URL(url), init);
  };
  return { fetch, calls };
}

export function refused() {
  throw new TypeError('fetch failed');
}

export const json = (body, headers = {}) =>
  new Response(JSON.stringify(body), { status: 200, headers: { 'Content-Type': 'application/json;charset=UTF-8', ...headers } });

export const serviceError = (text) =>
  new Response(`${text}\n`, { status: 500, headers: { 'Content-Type': 'text/plain; charset=utf-8' } });
