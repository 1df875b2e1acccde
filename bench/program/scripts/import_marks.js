// Installed in the page through WebDriver (a function body): records the page's steps of an import
// on the page's clock (epoch milliseconds) in window.__qmMarks. The wrappers only take times; every
// call goes on unchanged. The channel's message body holds the run's invoke key, so only the
// command name is read from it.
const marks = [];
window.__qmMarks = marks;
const mark = (name) => marks.push([name, performance.timeOrigin + performance.now()]);
const parse = JSON.parse;
const handler = window.webkit.messageHandlers.quillmarquee;
const prototype = Object.getPrototypeOf(handler);
const post = prototype.postMessage;
prototype.postMessage = function (message) {
  try { mark('sent ' + parse(message.body).cmd); } catch (e) {}
  return post.call(this, message);
};
JSON.parse = function (text, reviver) {
  const big = typeof text === 'string' && text.length > 100000;
  if (big) mark('answer parse start');
  const value = parse.call(JSON, text, reviver);
  if (big) mark('answer parse end');
  return value;
};
const decode64 = window.atob;
window.atob = function (text) {
  mark('base64 decode start');
  const value = decode64.call(window, text);
  mark('base64 decode end');
  return value;
};
const decode = TextDecoder.prototype.decode;
TextDecoder.prototype.decode = function (...args) {
  mark('utf-8 decode start');
  const value = decode.apply(this, args);
  mark('utf-8 decode end');
  return value;
};
const content = document.getElementById('scrollContent');
let seen = false;
new MutationObserver(() => {
  if (seen || content.textContent.length < 100000) return;
  seen = true;
  mark('text set in page');
  requestAnimationFrame(() => {
    mark('next animation frame');
    requestAnimationFrame(() => mark('animation frame after'));
  });
}).observe(content, { childList: true });
