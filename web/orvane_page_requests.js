// The page's request object for the game: OrvaneWebSessionTransport.requestJson
// performs one fetch per call on this page's own origin, with the website's
// sign-in cookies, and reports the answer to the game's callback exactly once.
//
// Load it before the game's script; it defines the object only when the page
// has none. The session never leaves this origin: a path must be an absolute
// path on this origin (one leading "/"), the URL is built against
// location.origin, credentials are sent for same-origin requests only, and a
// redirect to another origin fails the request.
(function (root) {
  'use strict';
  if (root.OrvaneWebSessionTransport && typeof root.OrvaneWebSessionTransport.requestJson === 'function') return;

  var METHODS = ['GET', 'HEAD', 'POST', 'PUT', 'PATCH', 'DELETE'];
  var HEADER_NAME = /^[A-Za-z0-9-]{1,80}$/;

  function failureText(e) {
    var text = '';
    try {
      text = e && e.message ? String(e.message) : (e !== undefined && e !== null ? String(e) : '');
    } catch (ignored) {
      text = '';
    }
    return text || 'request failed';
  }

  // The absolute URL of a path on this page's origin, or null.
  function sameOriginUrl(path) {
    if (typeof path !== 'string' || path.charAt(0) !== '/') return null;
    var second = path.charAt(1);
    if (second === '/' || second === '\\') return null;
    if (/[\u0000-\u0020\u007f\\]/.test(path)) return null;
    var origin = root.location && root.location.origin;
    if (!origin || origin === 'null') return null;
    var url;
    try {
      url = new URL(path, origin);
    } catch (e) {
      return null;
    }
    return url.origin === origin ? url.href : null;
  }

  function requestJson(id, method, path, bodyText, headerName, headerValue, callback) {
    if (typeof callback !== 'function') return;
    var done = false;
    function answer(status, text, error) {
      if (done) return;
      done = true;
      try {
        callback(id, status, text, error);
      } catch (ignored) {
        // The game's own failure is not a second answer.
      }
    }
    var url = sameOriginUrl(path);
    if (!url) {
      answer(0, '{}', 'request path refused');
      return;
    }
    var verb = String(method === undefined || method === null ? 'GET' : method).trim().toUpperCase();
    if (METHODS.indexOf(verb) < 0) {
      answer(0, '{}', 'request method refused');
      return;
    }
    var headers = {
      'Accept': 'application/json',
      'Content-Type': 'application/json',
      'Cache-Control': 'no-store'
    };
    var name = headerName === undefined || headerName === null ? '' : String(headerName);
    if (name) {
      var value = headerValue === undefined || headerValue === null ? '' : String(headerValue);
      if (!HEADER_NAME.test(name) || /[\u0000-\u001f\u007f]/.test(value)) {
        answer(0, '{}', 'request header refused');
        return;
      }
      headers[name] = value || '1';
    }
    var init = {
      method: verb,
      headers: headers,
      credentials: 'same-origin',
      mode: 'same-origin',
      cache: 'no-store',
      redirect: 'follow'
    };
    if (verb !== 'GET' && verb !== 'HEAD') init.body = bodyText ? String(bodyText) : '{}';
    var pending;
    try {
      pending = root.fetch(url, init);
    } catch (e) {
      answer(0, '{}', failureText(e));
      return;
    }
    Promise.resolve(pending).then(function (response) {
      if (response.url && new URL(response.url).origin !== root.location.origin) {
        answer(0, '{}', 'request redirected to another origin');
        return undefined;
      }
      return response.text().then(function (text) {
        answer(response.status, typeof text === 'string' ? text : '', '');
      });
    }).catch(function (e) {
      answer(0, '{}', failureText(e));
    });
  }

  root.OrvaneWebSessionTransport = { requestJson: requestJson };
})(typeof globalThis !== 'undefined' ? globalThis : this);
