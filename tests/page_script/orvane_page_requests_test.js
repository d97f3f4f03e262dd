// The page's request helper under Node with a fake fetch: what it sends, what
// it refuses before any fetch, and that each request is answered exactly once.
// Run: node tests/page_script/orvane_page_requests_test.js <path to web/orvane_page_requests.js>
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const script = process.argv[2] || path.join(__dirname, '..', '..', 'web', 'orvane_page_requests.js');
const source = fs.readFileSync(script, 'utf8');
const ORIGIN = 'https://play.example:8787';

// A page with a fake fetch that the test settles by hand.
function page(existing) {
  const calls = [];
  const context = {
    URL,
    Promise,
    location: { origin: ORIGIN },
    fetch(url, init) {
      let settle;
      const promise = new Promise((resolve, reject) => { settle = { resolve, reject }; });
      calls.push({ url, init, settle });
      return promise;
    },
  };
  if (existing) context.OrvaneWebSessionTransport = existing;
  context.globalThis = context;
  vm.createContext(context);
  vm.runInContext(source, context);
  return { context, calls, transport: context.OrvaneWebSessionTransport };
}

function response(status, text, url) {
  return { status, url: url === undefined ? ORIGIN + '/api/x' : url, text: () => Promise.resolve(text) };
}

const flush = () => new Promise((resolve) => setImmediate(resolve));
const tests = [];
const test = (name, body) => tests.push({ name, body });

test('the page keeps its own object when it has one', () => {
  const own = { requestJson() {} };
  assert.strictEqual(page(own).transport, own);
  assert.strictEqual(typeof page().transport.requestJson, 'function');
});

test('one same-origin fetch with the headers, credentials and body rules', async () => {
  const p = page();
  const answers = [];
  p.transport.requestJson(3, 'post', '/api/games/account/session', '', 'X-ORVANE-Engine-Web', '',
                          (...a) => answers.push(a));
  assert.strictEqual(p.calls.length, 1);
  const { url, init } = p.calls[0];
  assert.strictEqual(url, ORIGIN + '/api/games/account/session');
  assert.strictEqual(init.method, 'POST');
  assert.strictEqual(init.credentials, 'same-origin');
  assert.strictEqual(init.mode, 'same-origin');
  assert.strictEqual(init.cache, 'no-store');
  assert.strictEqual(init.redirect, 'follow');
  assert.strictEqual(init.body, '{}');
  assert.deepStrictEqual({ ...init.headers }, {
    'Accept': 'application/json',
    'Content-Type': 'application/json',
    'Cache-Control': 'no-store',
    'X-ORVANE-Engine-Web': '1',
  });
  p.calls[0].settle.resolve(response(200, '{"ok":true}'));
  await flush();
  assert.deepStrictEqual(answers, [[3, 200, '{"ok":true}', '']]);

  p.transport.requestJson(4, 'GET', '/api/games/rooms/list?game_key=k', '{"x":1}', '', '', () => {});
  assert.strictEqual(p.calls[1].init.body, undefined);
  assert.strictEqual(p.calls[1].init.headers['X-ORVANE-Engine-Web'], undefined);
});

test('paths, methods and headers that could leave the origin are refused without a fetch', async () => {
  const p = page();
  const answers = [];
  const refused = ['//evil.example/api', '/\\evil.example/api', 'https://evil.example/api', 'api/x', '',
                   '/api/x y', '/api/\nx', '/a\\b', 42];
  refused.forEach((bad, i) => p.transport.requestJson(i + 1, 'POST', bad, '{}', '', '', (...a) => answers.push(a)));
  p.transport.requestJson(50, 'TRACE', '/api/x', '{}', '', '', (...a) => answers.push(a));
  p.transport.requestJson(51, 'POST', '/api/x', '{}', 'Bad Header', '1', (...a) => answers.push(a));
  p.transport.requestJson(52, 'POST', '/api/x', '{}', 'X-Marker', 'a\r\nCookie: x', (...a) => answers.push(a));
  assert.strictEqual(p.calls.length, 0);
  assert.strictEqual(answers.length, refused.length + 3);
  for (const a of answers) {
    assert.strictEqual(a[1], 0);
    assert.strictEqual(a[2], '{}');
    assert.match(a[3], /refused/);
  }
});

test('a failed fetch answers with status 0 and its message', async () => {
  const p = page();
  const answers = [];
  p.transport.requestJson(7, 'POST', '/api/x', '{}', '', '', (...a) => answers.push(a));
  p.calls[0].settle.reject(new TypeError('Failed to fetch'));
  p.transport.requestJson(8, 'POST', '/api/x', '{}', '', '', (...a) => answers.push(a));
  p.calls[1].settle.reject(undefined);
  await flush();
  assert.deepStrictEqual(answers, [[7, 0, '{}', 'Failed to fetch'], [8, 0, '{}', 'request failed']]);
});

test('a redirect to another origin is a failure, never an answer', async () => {
  const p = page();
  const answers = [];
  p.transport.requestJson(9, 'POST', '/api/x', '{}', '', '', (...a) => answers.push(a));
  p.calls[0].settle.resolve(response(200, '{"ok":true,"account":{"id":1}}', 'https://evil.example/api/x'));
  await flush();
  assert.strictEqual(answers.length, 1);
  assert.strictEqual(answers[0][1], 0);
  assert.match(answers[0][3], /another origin/);
});

test('every request is answered exactly once, even when the callback throws', async () => {
  const p = page();
  let calls = 0;
  p.transport.requestJson(11, 'POST', '/api/x', '{}', '', '', () => { calls += 1; throw new Error('game failed'); });
  p.calls[0].settle.resolve(response(204, ''));
  await flush();
  assert.strictEqual(calls, 1);
  // A body that cannot be read is one failure answer.
  let answers = [];
  p.transport.requestJson(12, 'POST', '/api/x', '{}', '', '', (...a) => answers.push(a));
  p.calls[1].settle.resolve({ status: 200, url: '', text: () => Promise.reject(new Error('body lost')) });
  await flush();
  assert.deepStrictEqual(answers, [[12, 0, '{}', 'body lost']]);
});

(async () => {
  let failed = 0;
  for (const t of tests) {
    try {
      await t.body();
      console.log('ok - ' + t.name);
    } catch (e) {
      failed += 1;
      console.log('not ok - ' + t.name + '\n' + e.stack);
    }
  }
  process.exit(failed ? 1 : 0);
})();
