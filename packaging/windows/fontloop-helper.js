// What the fontloop scripts need beyond cmd, through Windows Script Host
// (cscript.exe, part of Windows). Every command works on the folder this file
// is in, the installed fontloop's: its key file "key" and the service's lock
// "plop.lock".
//   install-key              keeps the key file's key when it is valid, else
//                            the key an earlier install kept in the user
//                            variable FONTLOOP_SIGN_KEY, else makes a new
//                            random key (32 hexadecimal digits) and writes
//                            it to the key file
//   link SHORTCUT [jscript]  a shortcut that runs "logon" through wscript.exe
//                            ("jscript": with the //e:jscript switch)
//   logon                    runs start.cmd without a window
//   running                  says where this user's fontloop answers (status
//                            0), or nothing when it does not run (status 3);
//                            the environment's FONTLOOP_SIGN_KEY must be the
//                            key file's
//   launch                   starts fontloop.exe beside this file, in its
//                            folder, with the environment's FONTLOOP_SIGN_KEY,
//                            which must be the key file's. The service gets
//                            this process's standard handles: the caller
//                            points them at NUL, so that a pipe or log of its
//                            own ends with it.
//   wait                     waits until fontloop answers, and says where
//   check                    asks the service for its version and list with
//                            the key, and prints what it answered
// Exit status 0 on success, 2 on failure (1 is left to cscript itself).
var NOT_RUNNING = 3;
var FAILED = 2;
// The service's ports, written here from its definitions when it is built.
// --- made by tools/client_facts.cpp from the service's own definitions: do not edit ---
var PORTS = [31248, 32496, 34992, 39984, 49968];
// --- end of what tools/client_facts.cpp makes ---
var args = WScript.Arguments;
var shell = new ActiveXObject("WScript.Shell");
var files = new ActiveXObject("Scripting.FileSystemObject");
var here = WScript.ScriptFullName.replace(/\\[^\\]*$/, "");
var keyFile = here + "\\key";
var lockFile = here + "\\plop.lock";
// Where installs before this one kept the key, for every program the user
// started to see.
var OLD_KEY_VALUE = "HKCU\\Environment\\FONTLOOP_SIGN_KEY";

// Echo, not StdOut: cscript prints it on standard output, and wine's has no StdOut.
function say(text) {
  WScript.Echo(text);
}

function fail(text) {
  say(text);
  WScript.Quit(FAILED);
}

// Wine's ExpandEnvironmentStrings keeps the terminating NUL in its text.
function expand(text) {
  return String(shell.ExpandEnvironmentStrings(text)).replace(/\u0000+$/, "");
}

// Each new GUID holds 122 bits from the system's random generator.
function random48() {
  var g = new ActiveXObject("Scriptlet.TypeLib").Guid;
  return g.substr(1, 8) + g.substr(10, 4) + g.substr(25, 12);
}

function newKey() {
  return (random48() + random48()).substr(0, 32).toLowerCase();
}

function isKey(text) {
  return /^[0-9a-fA-F]{32}$/.test(text);
}

// The key file's first line, or null when there is no file.
function readKeyFile() {
  if (!files.FileExists(keyFile)) return null;
  var stream = files.OpenTextFile(keyFile, 1);
  var line = stream.AtEndOfStream ? "" : String(stream.ReadLine());
  stream.Close();
  return line.replace(/^\s+|\s+$/g, "");
}

function userKey() {
  var key = readKeyFile();
  if (key === null) fail("fontloop has no key: " + keyFile + " is missing (run install.cmd).");
  if (!isKey(key)) fail(keyFile + " does not hold a key of 32 hexadecimal digits (run install.cmd).");
  return key;
}

function oldKey() {
  try {
    return String(shell.RegRead(OLD_KEY_VALUE));
  } catch (e) {
    return null;
  }
}

// The key file is written whole: its folder is the user's own, and
// install.cmd then closes the file to everyone but the user.
function installKey() {
  var key = readKeyFile();
  if (key !== null && isKey(key)) return;
  var broken = key !== null;
  var old = oldKey();
  var taken = "the key of the user variable FONTLOOP_SIGN_KEY";
  if (old !== null && isKey(old)) {
    key = old;
  } else {
    if (old !== null) say("install: the user variable FONTLOOP_SIGN_KEY does not hold 32 hexadecimal digits.");
    key = newKey();
    taken = "a new key";
  }
  if (broken) say("install: " + keyFile + " does not hold 32 hexadecimal digits; it gets " + taken + ".");
  var stream = files.CreateTextFile(keyFile, true);
  stream.WriteLine(key);
  stream.Close();
  if (readKeyFile() != key) fail("install: could not write the key to " + keyFile);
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

// One GET: { status, text }, or null when nothing answers on the port in
// time. A list takes its time; anything else is answered at once.
function get(port, pathAndQuery, seconds) {
  try {
    var request = new ActiveXObject("WinHttp.WinHttpRequest.5.1");
    request.SetTimeouts(2000, 2000, 5000, (seconds || 5) * 1000);
    request.Open("GET", "http://127.0.0.1:" + port + pathAndQuery, false);
    request.Send();
    return { status: request.Status, text: String(request.ResponseText) };
  } catch (e) {
    return null;
  }
}

function signedGet(key, port, path, seconds) {
  var t = String(Math.floor(new Date().getTime() / 1000));
  var r = random48();
  return get(port, path + "?t=" + t + "&r=" + r + "&s=" + hmacSha256Hex(key, path + t + r), seconds);
}

// Whether this user's fontloop runs: the service holds its lock open, which
// keeps it from being deleted. A lock that can be deleted was left by one
// that ended (the service itself would delete it at its next start).
function lockHeld() {
  if (!files.FileExists(lockFile)) return false;
  try {
    files.DeleteFile(lockFile, true);
  } catch (e) {
    return files.FileExists(lockFile);
  }
  return false;
}

// Whether the program on PORT is fontloop with this key: it answers
// /font/version signed with the key with a version, and refuses the same
// request signed with another key, as a program that answers every request
// alike (or knows no key) does not. Another user's fontloop has a key of its
// own and refuses this one. { version } when it is; else { other: true }
// when something answers there, or null when nothing does.
function probe(key, port) {
  var answer = signedGet(key, port, "/font/version");
  if (!answer) return null;
  if (answer.status != 200 || !/^"v[0-9][^"]*"$/.test(answer.text)) return { other: true };
  var wrong = signedGet(newKey(), port, "/font/version");
  if (!wrong || wrong.status == 200) return { other: true };
  return { version: answer.text.replace(/^"|"$/g, "") };
}

// This user's fontloop: { running, port, version, others }. "running" when
// its lock is held; its port and version when it answers on one of the
// ports; "others", the ports where other programs answer. Nothing that
// answers is taken for it while its lock is free.
function find(key) {
  var found = { running: lockHeld(), port: 0, version: "", others: [] };
  for (var i = 0; i < PORTS.length; i++) {
    if (found.running) {
      var answer = probe(key, PORTS[i]);
      if (answer && answer.version) {
        found.port = PORTS[i];
        found.version = answer.version;
        return found;
      }
      if (answer) found.others.push(PORTS[i]);
    } else if (get(PORTS[i], "/font/version")) {
      found.others.push(PORTS[i]);
    }
  }
  return found;
}

function otherPrograms(found) {
  if (found.others.length == 0) return "";
  return " (other programs answer on 127.0.0.1:" + found.others.join(", 127.0.0.1:") + ")";
}

function check() {
  var key = userKey();
  var found = find(key);
  if (!found.running) fail("fontloop does not answer: it is not running" + otherPrograms(found) + "; start it with start.cmd.");
  if (!found.port) {
    fail("fontloop runs, but does not answer on 127.0.0.1 (ports " + PORTS.join(", ") + ") with the key in " + keyFile +
      otherPrograms(found) + "; stop it with stop.cmd and start it again with start.cmd.");
  }
  var list = signedGet(key, found.port, "/font/list", 60);
  if (!list || list.status != 200) fail("fontloop on 127.0.0.1:" + found.port + " answered its version but not its font list.");
  var faces = list.text.split('"PostScript":').length - 1;
  say("fontloop " + found.version + " answers on 127.0.0.1:" + found.port + " and lists " + faces + " font faces.");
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

// Waits up to ten seconds for this user's fontloop to answer: it takes its
// lock before it listens. Its port, or the last finding.
function settle(key) {
  var found;
  for (var i = 0; i < 50; i++) {
    found = find(key);
    if (found.port) return found;
    sleep(200);
  }
  return found;
}

// The key in this environment, the one the service would get, must be the
// key file's.
function environmentKey() {
  var key = userKey();
  if (expand("%FONTLOOP_SIGN_KEY%") != key) {
    fail("FONTLOOP_SIGN_KEY in this environment is not the key in " + keyFile + "; start fontloop with start.cmd.");
  }
  return key;
}

function running() {
  var key = environmentKey();
  var found = find(key);
  if (!found.running) WScript.Quit(NOT_RUNNING);
  if (!found.port) found = settle(key);
  if (!found.port) {
    fail("fontloop runs, but does not answer on 127.0.0.1 (ports " + PORTS.join(", ") + ") with the key in " + keyFile +
      otherPrograms(found) + "; stop it with stop.cmd and start it again.");
  }
  say("fontloop is already running on 127.0.0.1:" + found.port + ".");
}

function launch() {
  environmentKey();
  shell.CurrentDirectory = here;
  // Window style 0: no window; false: do not wait.
  shell.Run('"' + here + '\\fontloop.exe"', 0, false);
}

function wait() {
  var key = userKey();
  var found = settle(key);
  if (found.port) {
    say("fontloop is running on 127.0.0.1:" + found.port + ".");
    return;
  }
  fail("fontloop was started but does not answer on 127.0.0.1 (ports " + PORTS.join(", ") + ")" + otherPrograms(found) + ".");
}

// The shortcut starts Windows Script Host without a console, and it runs
// start.cmd in a hidden one: the key reaches the service through start.cmd
// alone, and no window shows at log-on.
function link(shortcut, engine) {
  var made = shell.CreateShortcut(shortcut);
  made.TargetPath = expand("%SystemRoot%") + "\\System32\\wscript.exe";
  made.Arguments = (engine == "jscript" ? "//e:jscript " : "") + '//nologo "' + WScript.ScriptFullName + '" logon';
  made.WorkingDirectory = here;
  made.Description = "fontloop: local fonts for web pages";
  made.Save();
}

function logon() {
  shell.CurrentDirectory = here;
  // Window style 0: no window; false: do not wait.
  shell.Run('cmd.exe /c ""' + here + '\\start.cmd""', 0, false);
}

function main(command) {
  if (command == "install-key") {
    installKey();
  } else if (command == "link") {
    link(args.Item(1), args.length > 2 ? args.Item(2) : "");
  } else if (command == "logon") {
    logon();
  } else if (command == "running") {
    running();
  } else if (command == "launch") {
    launch();
  } else if (command == "wait") {
    wait();
  } else if (command == "check") {
    check();
  } else {
    fail("usage: cscript //nologo fontloop-helper.js install-key | link SHORTCUT [jscript] | logon | running | launch | wait | check");
  }
}

// An error that escapes a script ends cscript with status 0 under wine: it
// is caught, said and failed here instead.
try {
  main(args.length > 0 ? args.Item(0) : "");
} catch (e) {
  fail("fontloop-helper.js: " + (e.message || e.description || "error " + e.number));
}
