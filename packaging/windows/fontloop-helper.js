// What the fontloop scripts need beyond cmd, through Windows Script Host
// (cscript.exe, part of Windows):
//   key                      a new random key (32 hexadecimal digits)
//   link SHORTCUT TARGET DIR a shortcut that starts TARGET in DIR
//   running                  says where fontloop answers with the user's key
//                            (status 0), or nothing when nothing answers
//                            (status 3)
//   launch                   starts fontloop.exe beside this file, in its
//                            folder, with the environment's FONTLOOP_SIGN_KEY,
//                            which must be the user's key. The service gets
//                            this process's standard handles: the caller
//                            points them at NUL, so that a pipe or log of its
//                            own ends with it.
//   wait                     waits until fontloop answers, and says where
//   check                    asks the service for its version and list with
//                            the user's key, and prints what it answered
// Exit status 0 on success, 2 on failure (1 is left to cscript itself).
var NOT_RUNNING = 3;
var FAILED = 2;
var PORTS = [31248, 32496, 34992, 39984, 49968];
var args = WScript.Arguments;
var shell = new ActiveXObject("WScript.Shell");
var here = WScript.ScriptFullName.replace(/\\[^\\]*$/, "");

// Echo, not StdOut: cscript prints it on standard output, and wine's has no StdOut.
function say(text) {
  WScript.Echo(text);
}

function fail(text) {
  say(text);
  WScript.Quit(FAILED);
}

// Each new GUID holds 122 bits from the system's random generator.
function random48() {
  var g = new ActiveXObject("Scriptlet.TypeLib").Guid;
  return g.substr(1, 8) + g.substr(10, 4) + g.substr(25, 12);
}

function newKey() {
  return (random48() + random48()).substr(0, 32).toLowerCase();
}

function userKey() {
  var key = "";
  try {
    key = String(shell.RegRead("HKCU\\Environment\\FONTLOOP_SIGN_KEY"));
  } catch (e) {
    fail("fontloop has no key: the user variable FONTLOOP_SIGN_KEY is not set (run install.cmd).");
  }
  if (!/^[0-9a-fA-F]{32}$/.test(key)) fail("the user variable FONTLOOP_SIGN_KEY is not 32 hexadecimal digits (run install.cmd).");
  return key;
}

// SHA-256 and HMAC-SHA256 over arrays of byte values.
var K = [
  0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
  0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
  0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
  0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
  0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
  0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
  0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
  0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2];

function rotr(x, n) {
  return (x >>> n) | (x << (32 - n));
}

function sha256(bytes) {
  var h = [0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19];
  var m = bytes.slice(0);
  var bits = bytes.length * 8;
  m.push(0x80);
  while (m.length % 64 != 56) m.push(0);
  for (var s = 56; s >= 0; s -= 8) m.push(s >= 32 ? 0 : (bits >>> s) & 0xff);
  var w = [];
  for (var block = 0; block < m.length; block += 64) {
    for (var i = 0; i < 64; i++) {
      if (i < 16) {
        var j = block + 4 * i;
        w[i] = (m[j] << 24) | (m[j + 1] << 16) | (m[j + 2] << 8) | m[j + 3];
      } else {
        var s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >>> 3);
        var s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >>> 10);
        w[i] = (w[i - 16] + s0 + w[i - 7] + s1) | 0;
      }
    }
    var a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (i = 0; i < 64; i++) {
      var t1 = (k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i]) | 0;
      var t2 = ((rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c))) | 0;
      k = g; g = f; f = e; e = (d + t1) | 0; d = c; c = b; b = a; a = (t1 + t2) | 0;
    }
    h[0] = (h[0] + a) | 0; h[1] = (h[1] + b) | 0; h[2] = (h[2] + c) | 0; h[3] = (h[3] + d) | 0;
    h[4] = (h[4] + e) | 0; h[5] = (h[5] + f) | 0; h[6] = (h[6] + g) | 0; h[7] = (h[7] + k) | 0;
  }
  var out = [];
  for (i = 0; i < 8; i++) out.push((h[i] >>> 24) & 0xff, (h[i] >>> 16) & 0xff, (h[i] >>> 8) & 0xff, h[i] & 0xff);
  return out;
}

function hmacSha256Hex(keyHex, message) {
  var inner = [], outer = [], i;
  for (i = 0; i < 64; i++) {
    var byte = i < 16 ? parseInt(keyHex.substr(2 * i, 2), 16) : 0;
    inner.push(byte ^ 0x36);
    outer.push(byte ^ 0x5c);
  }
  for (i = 0; i < message.length; i++) inner.push(message.charCodeAt(i) & 0xff); // the message is ASCII
  var mac = sha256(outer.concat(sha256(inner)));
  var hex = "";
  for (i = 0; i < mac.length; i++) hex += (mac[i] < 16 ? "0" : "") + mac[i].toString(16);
  return hex;
}

// One signed GET: { status, text }, or null when nothing answers on the port.
function signedGet(key, port, path) {
  var t = String(Math.floor(new Date().getTime() / 1000));
  var r = random48();
  var url = "http://127.0.0.1:" + port + path + "?t=" + t + "&r=" + r + "&s=" + hmacSha256Hex(key, path + t + r);
  try {
    var request = new ActiveXObject("WinHttp.WinHttpRequest.5.1");
    request.SetTimeouts(2000, 2000, 5000, 60000);
    request.Open("GET", url, false);
    request.Send();
    return { status: request.Status, text: String(request.ResponseText) };
  } catch (e) {
    return null;
  }
}

// The port on which the service answers /font/version with this key, and its
// answer; or the first refusal; or nothing.
function find(key) {
  var refusal = null;
  for (var i = 0; i < PORTS.length; i++) {
    var answer = signedGet(key, PORTS[i], "/font/version");
    if (answer && answer.status == 200) return { port: PORTS[i], version: answer.text };
    if (answer && !refusal) refusal = { port: PORTS[i], refused: answer.text.replace(/\s+$/, "") || "status " + answer.status };
  }
  return refusal;
}

function check() {
  var key = userKey();
  var found = find(key);
  if (!found) fail("fontloop does not answer on 127.0.0.1 (ports " + PORTS.join(", ") + "); start it with start.cmd.");
  if (found.refused) fail("the program on 127.0.0.1:" + found.port + " refused the key in FONTLOOP_SIGN_KEY: " + found.refused);
  var list = signedGet(key, found.port, "/font/list");
  if (!list || list.status != 200) fail("fontloop on 127.0.0.1:" + found.port + " answered its version but not its font list.");
  var faces = list.text.split('"PostScript":').length - 1;
  say("fontloop " + found.version.replace(/^"|"$/g, "") + " answers on 127.0.0.1:" + found.port + " and lists " + faces + " font faces.");
  say("Its key, for web pages: " + key);
}

// Wine's WScript has no Sleep.
function sleep(ms) {
  try {
    WScript.Sleep(ms);
  } catch (e) {
    var until = new Date().getTime() + ms;
    while (new Date().getTime() < until) {}
  }
}

function running() {
  var key = userKey();
  var found = find(key);
  if (!found) WScript.Quit(NOT_RUNNING);
  if (found.refused) fail("the program on 127.0.0.1:" + found.port + " refused the key in FONTLOOP_SIGN_KEY: " + found.refused);
  say("fontloop is already running on 127.0.0.1:" + found.port + ".");
}

function launch() {
  var key = userKey();
  // Wine's ExpandEnvironmentStrings keeps the terminating NUL in its text.
  if (shell.ExpandEnvironmentStrings("%FONTLOOP_SIGN_KEY%").replace(/\u0000+$/, "") != key) {
    fail("FONTLOOP_SIGN_KEY in this environment is not the user's key; start fontloop with start.cmd.");
  }
  shell.CurrentDirectory = here;
  // Window style 0: no window; false: do not wait.
  shell.Run('"' + here + '\\fontloop.exe"', 0, false);
}

function wait() {
  var key = userKey();
  for (var i = 0; i < 50; i++) {
    sleep(200);
    var found = find(key);
    if (found && !found.refused) {
      say("fontloop is running on 127.0.0.1:" + found.port + ".");
      return;
    }
  }
  fail("fontloop was started but does not answer on 127.0.0.1 (ports " + PORTS.join(", ") + ").");
}

function main(command) {
  if (command == "key") {
    say(newKey());
  } else if (command == "link") {
    var link = shell.CreateShortcut(args.Item(1));
    link.TargetPath = args.Item(2);
    link.WorkingDirectory = args.Item(3);
    link.Description = "fontloop: local fonts for web pages";
    link.Save();
  } else if (command == "running") {
    running();
  } else if (command == "launch") {
    launch();
  } else if (command == "wait") {
    wait();
  } else if (command == "check") {
    check();
  } else {
    fail("usage: cscript //nologo fontloop-helper.js key | link SHORTCUT TARGET FOLDER | running | launch | wait | check");
  }
}

// An error that escapes a script ends cscript with status 0 under wine: it
// is caught, said and failed here instead.
try {
  main(args.length > 0 ? args.Item(0) : "");
} catch (e) {
  fail("fontloop-helper.js: " + (e.message || e.description || "error " + e.number));
}
