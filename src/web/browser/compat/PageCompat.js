// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
//
// The idioms of the old embedded browser that the service's pages were written for, on top of
// Chromium. PageCompat calls this function at the creation of every document (frames too) with
// { origin, token, dialogArguments? }; it adds nothing to a document of another origin.
//
// What needs the host (reading the clipboard, a dialog window, the favourites note) asks it
// through prompt() with the token, which pages never see; the host answers only the service's
// origin. Everything else is plain DOM underneath, with the rights the page has anyway.
(function (config) {
    'use strict';
    if (location.origin !== config.origin)
        return;

    // Taken now, before the page's own scripts can replace them.
    const nativePrompt = window.prompt;
    const apply = Reflect.apply;
    const stringify = JSON.stringify;
    const parse = JSON.parse;
    const activation = navigator.userActivation;
    const activationGetter =
        Object.getOwnPropertyDescriptor(Object.getPrototypeOf(activation), 'isActive').get;

    function host(verb, payload) {
        const text = payload === undefined ? '' : stringify(payload);
        return apply(nativePrompt, window, [config.token + ':' + verb, text]);
    }
    // The page cannot pretend that the user acts: the getter is the browser's own.
    function userIsActing() {
        return apply(activationGetter, activation, []);
    }
    function define(target, name, value) {
        Object.defineProperty(target, name,
                              {value, writable: true, configurable: true, enumerable: false});
    }
    function accessor(target, name, get, set) {
        Object.defineProperty(target, name, {get, set, configurable: true, enumerable: false});
    }

    // attachEvent, detachEvent, fireEvent: the old browser called the handler on the window,
    // with window.event set (Chromium sets it for every listener while it runs).
    const attached = new WeakMap(); // target -> Map(type -> Map(handler -> listener))
    function eventType(name) {
        const text = String(name);
        return /^on[a-z]+$/i.test(text) ? text.slice(2).toLowerCase() : null;
    }
    function listenersOf(target, type, make) {
        let types = attached.get(target);
        if (!types && make)
            attached.set(target, types = new Map());
        let listeners = types && types.get(type);
        if (!listeners && make)
            types.set(type, listeners = new Map());
        return listeners;
    }
    define(EventTarget.prototype, 'attachEvent', function attachEvent(name, handler) {
        const type = eventType(name);
        if (!type || typeof handler !== 'function')
            return false;
        const listeners = listenersOf(this, type, true);
        if (!listeners.has(handler)) {
            const listener = function (event) { apply(handler, window, [event]); };
            listeners.set(handler, listener);
            this.addEventListener(type, listener, false);
        }
        return true;
    });
    define(EventTarget.prototype, 'detachEvent', function detachEvent(name, handler) {
        const type = eventType(name);
        const listeners = type && listenersOf(this, type, false);
        const listener = listeners && listeners.get(handler);
        if (listener) {
            listeners.delete(handler);
            this.removeEventListener(type, listener, false);
        }
    });
    const notBubbling = new Set(['blur', 'focus', 'load', 'unload', 'mouseenter', 'mouseleave',
                                 'scroll', 'resize', 'error', 'abort']);
    const mouseTypes = /^(click|dblclick|contextmenu|mouse(down|up|over|out|move))$/;
    const keyTypes = /^key(down|up|press)$/;
    define(EventTarget.prototype, 'fireEvent', function fireEvent(name, template) {
        const type = eventType(name);
        if (!type)
            throw new TypeError('fireEvent: ' + String(name));
        const init = Object.assign({}, template || {},
                                   {bubbles: !notBubbling.has(type), cancelable: true});
        const event = mouseTypes.test(type) ? new MouseEvent(type, init)
                      : keyTypes.test(type) ? new KeyboardEvent(type, init)
                                            : new Event(type, init);
        return this.dispatchEvent(event);
    });

    // ActiveXObject: the XML objects that every page of that time used; nothing else.
    const xmlHttpNames = /^(microsoft|msxml2)\.xmlhttp(\.\d+)*$/i;
    const xmlDomNames = /^(microsoft\.xmldom|msxml2\.domdocument(\.\d+)*)$/i;
    const cannotCreate = -2146827859; // 0x800A01AD, "automation server can't create object"
    function ActiveXObject(name) {
        const id = String(name);
        if (xmlHttpNames.test(id))
            return new XMLHttpRequest();
        if (xmlDomNames.test(id)) {
            const doc = document.implementation.createDocument(null, null, null);
            doc.async = true;
            doc.parseError = {errorCode: 0, reason: ''};
            return doc;
        }
        const error = new Error('Automation 服务器不能创建对象：' + id);
        error.number = cannotCreate;
        error.description = error.message;
        throw error;
    }
    define(window, 'ActiveXObject', ActiveXObject);

    // The XML DOM's members, on XML documents and their nodes only (a page's HTML keeps its
    // own): loadXML, selectNodes, selectSingleNode, text and xml.
    function ownerOf(node) {
        return node.nodeType === Node.DOCUMENT_NODE ? node : node.ownerDocument;
    }
    function isXml(node) {
        return ownerOf(node) instanceof XMLDocument;
    }
    define(XMLDocument.prototype, 'loadXML', function loadXML(text) {
        const parsed = new DOMParser().parseFromString(String(text), 'text/xml');
        const failure =
            parsed.getElementsByTagNameNS('http://www.w3.org/1999/xhtml', 'parsererror')[0];
        while (this.firstChild)
            this.removeChild(this.firstChild);
        if (failure) {
            this.parseError = {errorCode: -1, reason: failure.textContent};
            return false;
        }
        for (const node of Array.from(parsed.childNodes))
            this.appendChild(this.importNode(node, true));
        this.parseError = {errorCode: 0, reason: ''};
        return true;
    });
    function evaluate(node, expression, type) {
        const doc = ownerOf(node);
        const resolver = doc.createNSResolver(doc.documentElement || doc);
        return doc.evaluate(String(expression), node, resolver, type, null);
    }
    function selectNodes(expression) {
        const found = evaluate(this, expression, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE);
        const nodes = [];
        for (let i = 0; i < found.snapshotLength; ++i)
            nodes.push(found.snapshotItem(i));
        define(nodes, 'item', (index) => nodes[index] || null);
        return nodes;
    }
    function selectSingleNode(expression) {
        return evaluate(this, expression, XPathResult.FIRST_ORDERED_NODE_TYPE).singleNodeValue;
    }
    function textOf(node) {
        if (node.nodeType !== Node.DOCUMENT_NODE)
            return node.textContent;
        return node.documentElement ? node.documentElement.textContent : '';
    }
    // On an HTML node these read as absent; assigning one keeps the page's own value there.
    function xmlMember(name, get, set) {
        accessor(Node.prototype, name, function () { return isXml(this) ? get(this) : undefined; },
                 function (value) {
                     if (isXml(this) && set)
                         set(this, value);
                     else
                         define(this, name, value);
                 });
    }
    xmlMember('selectNodes', () => selectNodes);
    xmlMember('selectSingleNode', () => selectSingleNode);
    xmlMember('text', textOf, (node, value) => { node.textContent = String(value); });
    xmlMember('xml', (node) => new XMLSerializer().serializeToString(node));

    // el.currentStyle: the computed style, live as the old one was.
    accessor(Element.prototype, 'currentStyle', function () { return getComputedStyle(this); });

    // window.navigate, document.frames.
    define(window, 'navigate', function navigate(url) { location.assign(String(url)); });
    accessor(document, 'frames', () => window.frames);

    // clipboardData: writing is Chromium's own copy, which it allows only while the user is
    // acting (a click, a key); reading asks the user through the host, once a page.
    function isText(format) {
        return /^text$/i.test(String(format));
    }
    function writeClipboard(text) {
        if (!userIsActing())
            return false;
        let written = false;
        const onCopy = (event) => {
            event.clipboardData.setData('text/plain', text);
            event.preventDefault();
            event.stopImmediatePropagation();
            written = true;
        };
        window.addEventListener('copy', onCopy, true);
        try {
            document.execCommand('copy');
        } finally {
            window.removeEventListener('copy', onCopy, true);
        }
        return written;
    }
    const clipboardData = {};
    define(clipboardData, 'setData', function setData(format, data) {
        return isText(format) ? writeClipboard(String(data)) : false;
    });
    define(clipboardData, 'getData', function getData(format) {
        if (!isText(format))
            return null;
        const text = host('clipboard-read');
        return typeof text === 'string' ? text : '';
    });
    accessor(window, 'clipboardData', () => clipboardData);

    // document.selection: the text the user selected, in the page or in a text field.
    function selectedField() {
        const field = document.activeElement;
        if (!(field instanceof HTMLTextAreaElement ||
              (field instanceof HTMLInputElement && /^(text|search|url|tel)$/.test(field.type))))
            return null;
        return field.selectionStart !== field.selectionEnd ? field : null;
    }
    function selectedText() {
        const field = selectedField();
        if (field)
            return field.value.slice(field.selectionStart, field.selectionEnd);
        return String(window.getSelection());
    }
    const selection = {};
    accessor(selection, 'type', () => (selectedText() ? 'Text' : 'None'));
    define(selection, 'createRange', function createRange() { return {text: selectedText()}; });
    define(selection, 'empty', function empty() {
        const field = selectedField();
        if (field)
            field.setSelectionRange(field.selectionEnd, field.selectionEnd);
        window.getSelection().removeAllRanges();
    });
    accessor(document, 'selection', () => selection);

    // setCapture, releaseCapture: pointer capture of the pointer that is down.
    let pointerDown = null;
    let captured = null;
    window.addEventListener('pointerdown', (event) => { pointerDown = event.pointerId; }, true);
    for (const type of ['pointerup', 'pointercancel']) {
        window.addEventListener(type, (event) => {
            if (event.pointerId === pointerDown)
                pointerDown = null;
        }, true);
    }
    define(Element.prototype, 'setCapture', function setCapture() {
        captured = this;
        // The old call never failed; a pointer that has just gone up captures nothing.
        if (pointerDown !== null) {
            try {
                this.setPointerCapture(pointerDown);
            } catch (e) {
            }
        }
    });
    define(Element.prototype, 'releaseCapture', function releaseCapture() {
        if (captured !== this)
            return;
        captured = null;
        if (pointerDown !== null && this.hasPointerCapture(pointerDown))
            this.releasePointerCapture(pointerDown);
    });
    define(document, 'releaseCapture', function releaseCapture() {
        if (captured)
            captured.releaseCapture();
    });

    // showModalDialog: the host opens the page in a modal window of the size asked for, with
    // the arguments as data. Chromium cannot wait for its returnValue: the call returns
    // undefined at once. As any window a page opens, only from the user's click.
    function dialogSize(features) {
        const size = {};
        for (const part of String(features || '').split(/[;,]/)) {
            const found = /^\s*dialog(width|height)\s*[:=]\s*(\d+(?:\.\d+)?)\s*(?:px)?\s*$/i
                              .exec(part);
            if (found)
                size[found[1].toLowerCase()] = Math.round(Number(found[2]));
        }
        return size;
    }
    define(window, 'showModalDialog', function showModalDialog(url, args, features) {
        if (!userIsActing()) {
            console.warn('showModalDialog: only from the user\'s click');
            return undefined;
        }
        // As data: the dialog's page lives in a world of its own.
        let data = null;
        try {
            const text = stringify(args);
            data = text === undefined ? null : text;
        } catch (e) {
        }
        const size = dialogSize(features);
        host('modal-dialog', {
            url: new URL(String(url), location.href).href,
            arguments: data,
            width: size.width || 0,
            height: size.height || 0,
        });
        return undefined;
    });
    if ('dialogArguments' in config && window === window.top) {
        let value;
        try {
            value = config.dialogArguments === null ? undefined : parse(config.dialogArguments);
        } catch (e) {
            value = undefined;
        }
        accessor(window, 'dialogArguments', () => value);
    }

    // window.external.AddFavorite: bookmarks belong to the desktop's browser; the host says so.
    if (window.external) {
        define(window.external, 'AddFavorite',
               function AddFavorite(url, title) { host('favorite'); });
    }
})
