// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "CompatPages.h"

#include <algorithm>
#include <array>

namespace kelvo::demo {
namespace {

constexpr std::string_view Html = "text/html; charset=GBK";
constexpr std::string_view Xml = "text/xml; charset=GBK";

// Pages that wait for the user's part say "ready" once they take input (drawn twice).
#define KELVO_READY                                                                                \
    "function ready() { requestAnimationFrame(function () { requestAnimationFrame(function () {"   \
    " document.title = 'ready'; }); }); }\n"

constexpr std::array Pages{
    // attachEvent, detachEvent, fireEvent; the user's click reaches a handler attached so.
    CompatPage{"compat/events.htm", Html, R"html(<html><head><meta charset="GBK">
<title>loading</title></head><body style="margin:0">
<div id="target" style="height:400px;background:#def">点击这里</div>
<script>)html" KELVO_READY R"html(
var faults = [], calls = [], loadedOn = null;
function check(name, ok) { if (!ok) faults.push(name); }
var target = document.getElementById('target');
function handler(e) {
  calls.push(this === window && window.event === e && window.event.type === 'click' &&
             window.event.srcElement === target);
}
window.attachEvent('onload', function () { loadedOn = this; });
check('attachEvent returns true', target.attachEvent('onclick', handler) === true);
target.attachEvent('onclick', handler);
check('fireEvent returns true', target.fireEvent('onclick') === true);
check('the handler ran once, on the window, with window.event',
      calls.length === 1 && calls[0] === true);
target.detachEvent('onclick', handler);
target.fireEvent('onclick');
check('detachEvent removed it', calls.length === 1);
target.attachEvent('onclick', function () {
  var ok = this === window && window.event.type === 'click' && window.event.srcElement === target;
  document.title = ok ? 'clicked' : 'fail: the click';
});
window.attachEvent('onload', function () {
  check('onload on the window', loadedOn === window);
  if (faults.length) document.title = 'fail: ' + faults.join(', '); else ready();
});
</script></body></html>
)html"},

    // ActiveXObject for XMLHTTP under each of its names, asynchronous and synchronous.
    CompatPage{"compat/xmlhttp.htm", Html, R"html(<html><head><meta charset="GBK">
<title>loading</title></head><body><script>
var names = ['Microsoft.XMLHTTP', 'Msxml2.XMLHTTP', 'Msxml2.XMLHTTP.3.0', 'MSXML2.XMLHTTP.6.0'];
var faults = [], pending = names.length;
function finish() { document.title = faults.length ? 'fail: ' + faults.join(', ') : 'ok'; }
function wrong(x) {
  return x.status != 200 || x.responseText.indexOf('<item>一</item>') < 0 ||
         x.responseXML.selectSingleNode('//item').text != '一';
}
var sync = new ActiveXObject('Microsoft.XMLHTTP');
sync.open('GET', 'data.xml?sync', false);
sync.send();
if (wrong(sync)) faults.push('synchronous');
names.forEach(function (name) {
  var x = new ActiveXObject(name);
  x.onreadystatechange = function () {
    if (x.readyState != 4) return;
    if (wrong(x)) faults.push(name);
    if (--pending == 0) finish();
  };
  x.open('GET', 'data.xml?' + encodeURIComponent(name), true);
  x.send(null);
});
</script></body></html>
)html"},
    CompatPage{"compat/data.xml", Xml, R"xml(<?xml version="1.0" encoding="GBK"?>
<list><item>一</item><item>二</item></list>
)xml"},

    // ActiveXObject for the XML DOM: loadXML, selectNodes, selectSingleNode, text, xml.
    CompatPage{"compat/xmldom.htm", Html, R"html(<html><head><meta charset="GBK">
<title>loading</title></head><body><script>
var faults = [];
function check(name, ok) { if (!ok) faults.push(name); }
['Microsoft.XMLDOM', 'Msxml2.DOMDocument', 'Msxml2.DOMDocument.6.0'].forEach(function (name) {
  var d = new ActiveXObject(name);
  d.async = false;
  check(name + ' loadXML',
        d.loadXML('<list><item id="1">甲</item><item id="2">乙</item></list>') === true);
  var items = d.selectNodes('/list/item');
  check(name + ' selectNodes', items.length === 2 && items.item(1).text === '乙' &&
                               items[0].getAttribute('id') === '1' && items.item(2) === null);
  check(name + ' selectNodes below an element',
        d.documentElement.selectNodes('item').length === 2);
  var second = d.selectSingleNode('//item[@id="2"]');
  check(name + ' selectSingleNode', second !== null && second.text === '乙' &&
                                    second.xml === '<item id="2">乙</item>');
  check(name + ' selectSingleNode finds none', d.selectSingleNode('//missing') === null);
  check(name + ' text', d.text === '甲乙' && d.documentElement.text === '甲乙');
  check(name + ' xml', d.xml === '<list><item id="1">甲</item><item id="2">乙</item></list>');
  second.text = '丙';
  check(name + ' text set', d.selectSingleNode('//item[@id="2"]').text === '丙');
  check(name + ' bad XML', d.loadXML('<list>') === false && d.parseError.errorCode !== 0);
});
var div = document.createElement('div');
check('HTML keeps its own', div.selectNodes === undefined && div.xml === undefined &&
                            div.text === undefined && document.body.text === '');
document.title = faults.length ? 'fail: ' + faults.join(', ') : 'ok';
</script></body></html>
)html"},

    // Any other ActiveXObject: the error the old browser gave, naming the object.
    CompatPage{"compat/activex.htm", Html, R"html(<html><head><meta charset="GBK">
<title>loading</title></head><body><script>
var faults = [], first = '';
['ShockwaveFlash.ShockwaveFlash', 'Scripting.FileSystemObject', 'WScript.Shell'].forEach(
  function (name) {
    try {
      new ActiveXObject(name);
      faults.push(name + ' made');
    } catch (e) {
      if (!(e instanceof Error) || e.number !== -2146827859 || e.message.indexOf(name) < 0)
        faults.push(name + ': ' + e.message);
      if (!first) first = e.message;
    }
  });
document.title = faults.length ? 'fail: ' + faults.join('; ') : 'ok ' + first;
</script></body></html>
)html"},

    // el.currentStyle, and that it follows the element's changes.
    CompatPage{"compat/currentstyle.htm", Html, R"html(<html><head><meta charset="GBK">
<title>loading</title><style>#box{width:120px;color:rgb(200, 0, 0)} #box.wide{width:300px}
</style></head><body><div id="box" style="height:40px">x</div><script>
var box = document.getElementById('box'), style = box.currentStyle;
var before = [style.width, style.height, style.color].join(' ');
box.className = 'wide';
var after = box.currentStyle.width;
document.title = before === '120px 40px rgb(200, 0, 0)' && after === '300px'
  ? 'ok' : 'fail: ' + before + ' / ' + after;
</script></body></html>
)html"},

    // window.navigate.
    CompatPage{"compat/navigate.htm", Html, R"html(<html><head><meta charset="GBK">
<title>loading</title></head><body><script>
document.title = 'navigating';
window.navigate('navigated.htm?by=navigate');
</script></body></html>
)html"},
    CompatPage{"compat/navigated.htm", Html, R"html(<html><head><meta charset="GBK">
<title>loading</title></head><body><p>已打开</p><script>
document.title = 'navigated ' + location.search;
</script></body></html>
)html"},

    // document.frames, and the frames' own documents get the idioms too.
    CompatPage{"compat/frames.htm", Html, R"html(<html><head><meta charset="GBK">
<title>loading</title></head><body>
<iframe name="left" src="frame.htm?left"></iframe><iframe name="right" src="frame.htm?right">
</iframe><script>
window.onload = function () {
  var frames = document.frames, faults = [];
  if (frames.length !== 2) faults.push('length ' + frames.length);
  if (frames['left'] !== window.frames['left']) faults.push('by name');
  if (!frames[1] || frames[1].location.search !== '?right') faults.push('by index');
  if (frames['left'].frameSawLayer !== 'object') faults.push('inside a frame');
  document.title = faults.length ? 'fail: ' + faults.join(', ') : 'ok';
};
</script></body></html>
)html"},
    CompatPage{"compat/frame.htm", Html, R"html(<html><head><meta charset="GBK">
<title>frame</title></head><body><script>
window.frameSawLayer = typeof document.frames;
</script></body></html>
)html"},

    // clipboardData.setData from the user's click.
    CompatPage{"compat/copy.htm", Html,
               R"html(<html><head><meta charset="GBK">
<title>loading</title></head><body style="margin:0">
<div id="copy" style="height:400px;background:#def">复制</div><script>)html" KELVO_READY
               R"html(
document.getElementById('copy').onclick = function () {
  document.title =
    window.clipboardData.setData('Text', '复制的文字 copied') ? 'copied' : 'refused';
};
ready();
</script></body></html>
)html"},
    // clipboardData.setData with nobody clicking: at load and a moment later.
    CompatPage{"compat/copy-unasked.htm", Html, R"html(<html><head><meta charset="GBK">
<title>loading</title></head><body><script>
var atLoad = window.clipboardData.setData('Text', 'taken at load');
setTimeout(function () {
  var later = window.clipboardData.setData('Text', 'taken later');
  document.title = atLoad || later ? 'copied' : 'refused';
}, 300);
</script></body></html>
)html"},
    // clipboardData.getData, twice.
    CompatPage{"compat/paste.htm", Html, R"html(<html><head><meta charset="GBK">
<title>loading</title></head><body><script>
var first = window.clipboardData.getData('Text');
var second = window.clipboardData.getData('Text');
document.title = 'read ' + JSON.stringify([first, second]);
</script></body></html>
)html"},

    // document.selection.createRange().text and .empty(), in the page and in a text field;
    // then the user's own selection (a double-click on the word at the top left).
    CompatPage{"compat/selection.htm", Html, R"html(<html><head><meta charset="GBK">
<title>loading</title></head><body style="margin:0">
<p id="words" style="margin:0;font-size:40px">Kelvo 选中的文字</p>
<textarea id="field">abcdefgh</textarea><script>)html" KELVO_READY R"html(
var faults = [];
var words = document.getElementById('words'), field = document.getElementById('field');
var range = document.createRange();
range.selectNodeContents(words);
window.getSelection().removeAllRanges();
window.getSelection().addRange(range);
var text = document.selection.createRange().text;
if (text !== 'Kelvo 选中的文字' || document.selection.type !== 'Text') faults.push('text ' + text);
document.selection.empty();
if (String(window.getSelection()) !== '' || document.selection.type !== 'None' ||
    document.selection.createRange().text !== '')
  faults.push('empty');
field.focus();
field.setSelectionRange(2, 5);
if (document.selection.createRange().text !== 'cde')
  faults.push('field ' + document.selection.createRange().text);
document.selection.empty();
if (field.selectionStart !== field.selectionEnd) faults.push('field empty');
field.blur();
words.ondblclick = function () {
  document.title = 'selected ' + document.selection.createRange().text;
};
if (faults.length) document.title = 'fail: ' + faults.join(', '); else ready();
</script></body></html>
)html"},

    // setCapture, releaseCapture: the box keeps the mouse while its button is down.
    CompatPage{"compat/capture.htm", Html, R"html(<html><head><meta charset="GBK">
<title>loading</title></head><body style="margin:0">
<div id="box" style="position:absolute;left:0;top:0;width:200px;height:200px;background:#cde">
</div><div id="other" style="position:absolute;left:300px;top:0;width:300px;height:300px;
background:#edc"></div><script>)html" KELVO_READY R"html(
var box = document.getElementById('box'), other = document.getElementById('other'), seen = [];
box.onmousedown = function () { seen = ['down']; box.setCapture(); };
box.onmousemove = function () {
  if (seen[0] === 'down' && window.event.clientX > 200 && seen.indexOf('moved outside') < 0)
    seen.push('moved outside');
};
box.onmouseup = function () {
  seen.push('up at the box');
  box.releaseCapture();
  document.title = seen.join(', ');
};
other.onmouseup = function () {
  seen.push('up at the other');
  document.title = seen.join(', ');
};
ready();
</script></body></html>
)html"},

    // showModalDialog from the user's click (?at=load: without one; &claim=click: saying there
    // was one), of the page in ?to=.
    CompatPage{"compat/modal.htm", Html,
               R"html(<html><head><meta charset="GBK">
<title>loading</title></head><body style="margin:0">
<div id="open" style="height:400px;background:#def">打开对话框</div><script>)html" KELVO_READY
               R"html(
var to = (/[?&]to=([^&]*)/.exec(location.search) || [0, 'dialog.htm'])[1];
function openDialog() {
  var returned = window.showModalDialog(decodeURIComponent(to), {name: '参数', count: 3},
                                        'dialogWidth:420px;dialogHeight:260px;center:yes');
  document.title = 'returned ' + String(returned);
}
if (/[?&]claim=click/.test(location.search)) {
  Object.defineProperty(UserActivation.prototype, 'isActive', {get: function () { return true; }});
  Object.defineProperty(navigator.userActivation, 'isActive', {get: function () { return true; }});
}
if (/[?&]at=load/.test(location.search)) {
  openDialog();
} else {
  document.getElementById('open').onclick = openDialog;
  ready();
}
</script></body></html>
)html"},
    CompatPage{"compat/dialog.htm", Html, R"html(<html><head><meta charset="GBK">
<title>loading</title></head><body><p>对话框</p><script>
document.title = 'dialog ' + JSON.stringify(window.dialogArguments);
window.returnValue = 'not seen by the opener';
</script></body></html>
)html"},

    // window.external.AddFavorite, twice.
    CompatPage{"compat/favorite.htm", Html, R"html(<html><head><meta charset="GBK">
<title>loading</title></head><body><script>
try {
  window.external.AddFavorite(location.href, 'Kelvo锐析系统');
  window.external.AddFavorite(location.href, 'Kelvo锐析系统');
  document.title = 'added';
} catch (e) {
  document.title = 'fail: ' + e.message;
}
</script></body></html>
)html"},

    // Every idiom at once, as a page finds it: at the service's origin the old browser's, at
    // another Chromium's own.
    CompatPage{"compat/probe.htm", Html, R"html(<html><head><meta charset="GBK">
<title>loading</title></head><body><script>
function probe(name, look) {
  try { return name + '=' + look(); } catch (e) { return name + '=' + e.name; }
}
document.title = [
  probe('attachEvent', function () { return typeof document.body.attachEvent; }),
  probe('ActiveXObject', function () { new ActiveXObject('Microsoft.XMLHTTP'); return 'made'; }),
  probe('selectNodes', function () {
    return typeof new DOMParser().parseFromString('<a/>', 'text/xml').selectNodes;
  }),
  probe('currentStyle', function () { return typeof document.body.currentStyle; }),
  probe('navigate', function () { return typeof window.navigate; }),
  probe('frames', function () { return typeof document.frames; }),
  probe('clipboardData', function () { return typeof window.clipboardData; }),
  probe('selection', function () { return typeof document.selection; }),
  probe('setCapture', function () { return typeof document.body.setCapture; }),
  probe('showModalDialog', function () { return typeof window.showModalDialog; }),
  probe('AddFavorite', function () { window.external.AddFavorite(location.href, 'x'); return 'called'; })
].join(' ');
</script></body></html>
)html"},

    // Words to find and a text to print.
    CompatPage{"compat/words.htm", Html, R"html(<html><head><meta charset="GBK">
<title>words</title></head><body>
<h1>Kelvo 找词</h1>
<p>这一页有五处 kelvo：Kelvo锐析系统、KELVO 和 kelvo。</p>
<p>PrintedPageText 打印出来的文字。</p>
</body></html>
)html"},
};

#undef KELVO_READY

} // namespace

const CompatPage *findCompatPage(std::string_view path)
{
    const auto found = std::find_if(Pages.begin(), Pages.end(),
                                    [path](const CompatPage &page) { return page.path == path; });
    return found == Pages.end() ? nullptr : &*found;
}

} // namespace kelvo::demo
