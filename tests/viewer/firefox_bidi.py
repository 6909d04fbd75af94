"""Headless Firefox driven over WebDriver BiDi, behind the part of Selenium's
driver interface that the viewer's tests use.

Debian's firefox-esr carries a WebDriver BiDi server (started with
--remote-debugging-port) but no geckodriver, so Selenium cannot drive it. This
module starts Firefox on a fresh profile, talks BiDi to it over a WebSocket
(python3-websockets, run on an event loop in a thread of its own so that the
calls here are plain blocking calls), and offers get, execute_script,
find_element(s), elements with text, size, click, send_keys and attributes,
and screenshots. Selenium's own ActionChains work unchanged: their action
sequences reach execute(), where they are sent as input.performActions, which
takes the same sequences."""

import asyncio
import base64
import itertools
import json
import math
import os
import shutil
import subprocess
import tempfile
import threading
import time

import selenium
import websockets
from selenium.common.exceptions import (
    JavascriptException,
    NoSuchElementException,
    StaleElementReferenceException,
    WebDriverException,
)
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.remote.command import Command
from selenium.webdriver.remote.webelement import WebElement

FIREFOX = "/usr/bin/firefox-esr"
ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf"
SELENIUM_JS = os.path.join(os.path.dirname(selenium.__file__), "webdriver", "remote")

# The profile's preferences: nothing that reaches the network (updates,
# telemetry, studies, safe-browsing lists, remote settings, media plug-in
# downloads, captive-portal and connectivity probes) and no first-run pages.
# The BiDi server adds its own recommended set for automation on top of these.
# Firefox is started with MOZ_DISABLE_NONLOCAL_CONNECTIONS=1 as well, Mozilla's
# own switch for test runs: connections to anything but this machine are
# refused, and only then does a release build honour the dummy remote
# settings server below.
PREFS = {
    "app.update.auto": False,
    "app.update.disabledForTesting": True,
    "app.normandy.enabled": False,
    "app.shield.optoutstudies.enabled": False,
    "browser.aboutwelcome.enabled": False,
    "browser.newtabpage.enabled": False,
    "browser.region.network.url": "",
    "browser.safebrowsing.downloads.enabled": False,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "browser.safebrowsing.provider.mozilla.updateURL": "",
    "browser.search.update": False,
    "browser.sessionstore.resume_from_crash": False,
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.startup.page": 0,
    "datareporting.healthreport.uploadEnabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "extensions.blocklist.enabled": False,
    "extensions.getAddons.cache.enabled": False,
    "extensions.update.enabled": False,
    "intl.accept_languages": "en-US",
    "media.gmp-manager.chromium-update-url": "",
    "media.gmp-manager.url": "",
    "media.gmp-provider.enabled": False,
    "media.gmp-widevinecdm.enabled": False,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "network.dns.disablePrefetch": True,
    "network.prefetch-next": False,
    "services.settings.server": "data:,#remote-settings-dummy/v1",
    "toolkit.startup.max_resumed_crashes": -1,
    "toolkit.telemetry.enabled": False,
    "toolkit.telemetry.server": "",
    "toolkit.telemetry.unified": False,
}

SHIFTED = set('ABCDEFGHIJKLMNOPQRSTUVWXYZ~!@#$%^&*()_+{}|:"<>?')
MODIFIERS = {Keys.SHIFT, Keys.CONTROL, Keys.ALT, Keys.META, Keys.LEFT_SHIFT, Keys.LEFT_CONTROL, Keys.LEFT_ALT}


class _Connection:
    """One WebSocket to the BiDi server; command() sends a command and waits
    for the reply that carries its id. Events are not used and are dropped."""

    def __init__(self, url, timeout):
        self.timeout = timeout
        self.loop = asyncio.new_event_loop()
        self.thread = threading.Thread(target=self.loop.run_forever, daemon=True)
        self.thread.start()
        self.ids = itertools.count(1)
        self.waiting = {}
        self.socket = self._run(self._open(url))
        self.reader = asyncio.run_coroutine_threadsafe(self._read(), self.loop)

    def _run(self, coroutine, timeout=None):
        return asyncio.run_coroutine_threadsafe(coroutine, self.loop).result(timeout or self.timeout)

    @staticmethod
    async def _open(url):
        return await websockets.connect(url, max_size=None, ping_interval=None)

    async def _read(self):
        try:
            async for text in self.socket:
                message = json.loads(text)
                future = self.waiting.pop(message.get("id"), None)
                if future is not None and not future.done():
                    future.set_result(message)
        finally:
            for future in self.waiting.values():
                if not future.done():
                    future.set_exception(WebDriverException("the connection to Firefox closed"))
            self.waiting.clear()

    async def _command(self, message):
        future = self.loop.create_future()
        self.waiting[message["id"]] = future
        await self.socket.send(json.dumps(message))
        return await future

    def command(self, method, params, timeout=None):
        message = {"id": next(self.ids), "method": method, "params": params}
        reply = self._run(self._command(message), timeout)
        if reply.get("type") == "error":
            error, text = reply.get("error"), f"{method}: {reply.get('error')}: {reply.get('message')}"
            if error == "no such node":
                raise StaleElementReferenceException(text)
            raise WebDriverException(text)
        return reply["result"]

    def close(self):
        try:
            self._run(self.socket.close(), 5)
        except Exception:
            pass
        self.reader.cancel()
        self.loop.call_soon_threadsafe(self.loop.stop)
        self.thread.join(5)


class FirefoxElement(WebElement):
    """A node of the page, known to Firefox by its shared id. A WebElement,
    so that ActionChains take it as an origin; what it does not define here
    reaches Firefox.execute as a classic command, which says it is not
    supported."""

    def __repr__(self):
        return f"<FirefoxElement {self.id}>"

    def _js(self, body, *args):
        return self.parent.execute_script("var el = arguments[0];\n" + body, self, *args)

    @property
    def tag_name(self):
        return self._js("return el.tagName.toLowerCase();")

    @property
    def text(self):
        # What is drawn: nothing for a hidden element (whose innerText would
        # be its whole textContent), no-break spaces as spaces, as Selenium's
        # own text atom gives it.
        if not self.is_displayed():
            return ""
        return self._js("return el.innerText.replace(/\\u00a0/g, ' ').replace(/^\\s+|\\s+$/g, '');")

    @property
    def rect(self):
        return self._js("var r = el.getBoundingClientRect();"
                        "return {x: r.x + window.scrollX, y: r.y + window.scrollY, width: r.width, height: r.height};")

    @property
    def size(self):
        r = self.rect
        return {"height": r["height"], "width": r["width"]}

    @property
    def location(self):
        r = self.rect
        return {"x": round(r["x"]), "y": round(r["y"])}

    def is_displayed(self):
        return self.parent.execute_script(f"return ({_selenium_js('isDisplayed.js')}).apply(null, arguments);", self)

    def is_enabled(self):
        return self._js("return !el.disabled;")

    def is_selected(self):
        return self._js("return !!(el.checked || el.selected);")

    def get_attribute(self, name):
        return self.parent.execute_script(f"return ({_selenium_js('getAttribute.js')}).apply(null, arguments);", self, name)

    def get_dom_attribute(self, name):
        return self._js("return el.getAttribute(arguments[1]);", name)

    def get_property(self, name):
        return self._js("return el[arguments[1]];", name)

    def value_of_css_property(self, name):
        return self._js("return getComputedStyle(el).getPropertyValue(arguments[1]);", name)

    def find_element(self, by, value):
        return self.parent._find(by, value, self, True)

    def find_elements(self, by, value):
        return self.parent._find(by, value, self, False)

    def click(self):
        # As a WebDriver click: scrolled into view, then pressed and released
        # at the middle of the element.
        self._js("el.scrollIntoView({block: 'end', inline: 'nearest'});")
        origin = {"type": "element", "element": {"sharedId": self.id}}
        self.parent._perform([{"type": "pointer", "id": "click", "parameters": {"pointerType": "mouse"}, "actions": [
            {"type": "pointerMove", "x": 0, "y": 0, "origin": origin},
            {"type": "pointerDown", "button": 0},
            {"type": "pointerUp", "button": 0}]}])

    def clear(self):
        # As WebDriver's Element Clear: focused, emptied with a change event
        # (no input event), then blurred.
        self._js("el.focus(); if (el.value) { el.value = ''; el.dispatchEvent(new Event('change', {bubbles: true})); }"
                 " el.blur();")

    def send_keys(self, *value):
        text = "".join(str(v) for v in value)
        if self._js("return el.localName === 'input' && el.type === 'file';"):
            # A file input takes the paths, one a line, as WebDriver's
            # Element Send Keys gives them.
            self.parent._bidi("input.setFiles", {"context": self.parent.context,
                                                 "element": {"sharedId": self.id}, "files": text.split("\n")})
            return
        # Focused with the caret after its text, as WebDriver does it for an
        # element that has not the focus yet.
        self._js("if (document.activeElement === el) return; el.focus();"
                 " try { el.setSelectionRange(el.value.length, el.value.length); } catch (e) {}")
        # Modifiers stay pressed until the end of the text or a NULL key.
        actions, held = [], []
        for char in text:
            if char == Keys.NULL:
                actions += [{"type": "keyUp", "value": k} for k in reversed(held)]
                held = []
            elif char in MODIFIERS:
                if char in held:
                    held.remove(char)
                    actions.append({"type": "keyUp", "value": char})
                else:
                    held.append(char)
                    actions.append({"type": "keyDown", "value": char})
            elif char in SHIFTED and Keys.SHIFT not in held:
                # A character typed with Shift on a US keyboard comes with
                # Shift pressed, as WebDriver types it.
                actions += [{"type": "keyDown", "value": Keys.SHIFT}, {"type": "keyDown", "value": char},
                            {"type": "keyUp", "value": char}, {"type": "keyUp", "value": Keys.SHIFT}]
            else:
                actions += [{"type": "keyDown", "value": char}, {"type": "keyUp", "value": char}]
        actions += [{"type": "keyUp", "value": k} for k in reversed(held)]
        self.parent._perform([{"type": "key", "id": "typing", "actions": actions}])


_selenium_js_cache = {}


def _selenium_js(name):
    """The atoms that Selenium's Python binding itself runs through
    execute_script for is_displayed and get_attribute."""
    if name not in _selenium_js_cache:
        with open(os.path.join(SELENIUM_JS, name), encoding="utf-8") as f:
            _selenium_js_cache[name] = f.read()
    return _selenium_js_cache[name]


class Firefox:
    """Starts headless Firefox with a viewport of width x height CSS pixels at
    one device pixel per CSS pixel."""

    def __init__(self, width, height, binary=FIREFOX, timeout=60):
        self.timeout = timeout
        self.connection = None
        self.process = None
        self.profile = tempfile.mkdtemp(prefix="viewer-firefox-")
        try:
            self._start(binary, width, height)
        except BaseException:
            self.quit()
            raise

    def _start(self, binary, width, height):
        with open(os.path.join(self.profile, "user.js"), "w", encoding="utf-8") as f:
            for name, value in PREFS.items():
                f.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        env = dict(os.environ, MOZ_CRASHREPORTER_DISABLE="1", MOZ_HEADLESS="1", MOZ_DISABLE_NONLOCAL_CONNECTIONS="1")
        self.log_path = os.path.join(self.profile, "firefox.log")
        with open(self.log_path, "wb") as log:
            # System access lets execute_cdp_cmd set a preference.
            self.process = subprocess.Popen(
                [binary, "--headless", "--no-remote", "--profile", self.profile, "--remote-debugging-port=0",
                 "--remote-allow-system-access", "about:blank"],
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, env=env)
        # Port 0 lets Firefox choose a free port; it names it in the profile.
        server = os.path.join(self.profile, "WebDriverBiDiServer.json")
        deadline = time.time() + self.timeout
        while True:
            if self.process.poll() is not None:
                raise WebDriverException(f"Firefox exited with status {self.process.returncode}: {self._log()}")
            if time.time() > deadline:
                raise WebDriverException("Firefox did not start its WebDriver BiDi server: " + self._log())
            try:
                with open(server, encoding="utf-8") as f:
                    where = json.load(f)
                break
            except (OSError, ValueError):
                time.sleep(0.1)
        self.connection = _Connection(f"ws://{where['ws_host']}:{where['ws_port']}/session", self.timeout)
        self.session = self._bidi("session.new", {"capabilities": {"alwaysMatch": {"unhandledPromptBehavior": {"default": "dismiss"}}}})
        self.capabilities = self.session.get("capabilities", {})
        # The pages open in a tab of this session's own, which has the focus
        # as the tab a person types into would (the first tab of a headless
        # start has not, and there no focus or blur event fires).
        first = self._bidi("browsingContext.getTree", {"maxDepth": 0})["contexts"][0]["context"]
        self.context = self._bidi("browsingContext.create", {"type": "tab"})["context"]
        self._bidi("browsingContext.close", {"context": first})
        self._bidi("browsingContext.setViewport", {"context": self.context, "viewport": {"width": width, "height": height},
                                                   "devicePixelRatio": 1})

    def _log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()[-2000:]
        except OSError:
            return ""

    def _bidi(self, method, params, timeout=None):
        return self.connection.command(method, params, timeout)

    def _perform(self, sources):
        self._bidi("input.performActions", {"context": self.context, "actions": sources})

    # Values into and out of the page.

    def _local(self, value):
        if isinstance(value, FirefoxElement):
            return {"sharedId": value.id}
        if value is None:
            return {"type": "null"}
        if isinstance(value, bool):
            return {"type": "boolean", "value": value}
        if isinstance(value, (int, float)):
            if isinstance(value, float) and not math.isfinite(value):
                return {"type": "number", "value": "NaN" if math.isnan(value) else ("Infinity" if value > 0 else "-Infinity")}
            if isinstance(value, int) and abs(value) > 2 ** 53:
                return {"type": "bigint", "value": str(value)}
            return {"type": "number", "value": value}
        if isinstance(value, str):
            return {"type": "string", "value": value}
        if isinstance(value, (list, tuple)):
            return {"type": "array", "value": [self._local(v) for v in value]}
        if isinstance(value, dict):
            return {"type": "object", "value": [[str(k), self._local(v)] for k, v in value.items()]}
        raise TypeError(f"cannot pass {type(value).__name__} to the page")

    def _remote(self, value):
        kind, v = value.get("type"), value.get("value")
        if kind in ("undefined", "null"):
            return None
        if kind in ("string", "boolean"):
            return v
        if kind == "number":
            # As the value would come through JSON: integers as int, the
            # values JSON cannot hold as None.
            if isinstance(v, str):
                return 0 if v == "-0" else None
            if isinstance(v, float) and v.is_integer() and abs(v) < 1e21:
                return int(v)
            return v
        if kind == "bigint":
            return int(v)
        if kind in ("array", "set", "nodelist", "htmlcollection"):
            return [self._remote(x) for x in v or []]
        if kind in ("object", "map"):
            return {(k if isinstance(k, str) else self._remote(k)): self._remote(x) for k, x in v or []}
        if kind == "node":
            return FirefoxElement(self, value["sharedId"])
        if kind == "date":
            return v
        return None

    # The driver's interface.

    def execute_script(self, script, *args):
        result = self._bidi("script.callFunction", {
            "functionDeclaration": "function () {\n" + script + "\n}",
            "arguments": [self._local(a) for a in args],
            "target": {"context": self.context},
            "awaitPromise": True,
            "resultOwnership": "none",
            "serializationOptions": {"maxDomDepth": 0},
        })
        if result["type"] == "exception":
            details = result["exceptionDetails"]
            raise JavascriptException(details.get("text", "error in the page"))
        return self._remote(result["result"])

    def execute_async_script(self, script, *args):
        # As Selenium's: the script gets a callback as its last argument and
        # the call returns what that callback is given, or fails after the
        # script timeout (30 seconds by default in WebDriver).
        return self.execute_script("""
            var args = Array.prototype.slice.call(arguments), body = arguments[0];
            args.shift();
            return new Promise(function (resolve, reject) {
              setTimeout(function () { reject(new Error("script timeout")); }, 30000);
              args.push(resolve);
              new Function(body).apply(window, args);
            });""", script, *args)

    def get(self, url):
        self._bidi("browsingContext.navigate", {"context": self.context, "url": url, "wait": "complete"})

    @property
    def current_url(self):
        return self.execute_script("return location.href;")

    @property
    def title(self):
        return self.execute_script("return document.title;")

    @property
    def page_source(self):
        return self.execute_script("return document.documentElement.outerHTML;")

    FIND = {
        "id": "return root.querySelectorAll('#' + CSS.escape(arguments[1]));",
        "css selector": "return root.querySelectorAll(arguments[1]);",
        "tag name": "return root.getElementsByTagName(arguments[1]);",
        "class name": "return root.getElementsByClassName(arguments[1]);",
        "name": "return root.querySelectorAll('[name=\"' + CSS.escape(arguments[1]) + '\"]');",
        "xpath": """var found = document.evaluate(arguments[1], root, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null), out = [];
                    for (var i = 0; i < found.snapshotLength; i++) out.push(found.snapshotItem(i));
                    return out;""",
    }

    def _find(self, by, value, within, one):
        if by not in self.FIND:
            raise WebDriverException(f"finding elements by {by} is not supported here")
        found = self.execute_script("var root = arguments[0] || document;\n" + self.FIND[by], within, value)
        if not one:
            return found
        if not found:
            raise NoSuchElementException(f"no element for {by} {value!r}")
        return found[0]

    def find_element(self, by="id", value=None):
        return self._find(by, value, None, True)

    def find_elements(self, by="id", value=None):
        return self._find(by, value, None, False)

    def execute(self, command, params=None):
        """What Selenium's ActionChains call: their action sequences are the
        ones input.performActions takes, with element origins named by
        shared id."""
        if command == Command.W3C_ACTIONS:
            sources = json.loads(json.dumps(params["actions"], default=lambda o: {ELEMENT_KEY: o.id}))
            for source in sources:
                for action in source["actions"]:
                    origin = action.get("origin")
                    if isinstance(origin, dict) and ELEMENT_KEY in origin:
                        action["origin"] = {"type": "element", "element": {"sharedId": origin[ELEMENT_KEY]}}
            self._perform(sources)
        elif command == Command.W3C_CLEAR_ACTIONS:
            self._bidi("input.releaseActions", {"context": self.context})
        else:
            raise WebDriverException(f"{command} is not supported here")
        return {"value": None}

    def execute_cdp_cmd(self, cmd, args):
        """Chromium's DevTools protocol has no Firefox counterpart. The one
        command the tests send, a prefers-color-scheme emulation (or its
        end, with no features), is made with the preference behind Firefox's
        own choice of a light or dark look for web pages (Settings, Website
        appearance), set in the browser's parent process; that takes the
        system access Firefox is started with."""
        features = args.get("features") if cmd == "Emulation.setEmulatedMedia" else None
        if features is None or len(features) > 1 or any(f.get("name") != "prefers-color-scheme" for f in features) or \
                features and features[0].get("value") not in ("light", "dark"):
            raise WebDriverException(f"{cmd} {json.dumps(args)} is not supported here")
        scheme = features[0]["value"] if features else None
        pref = json.dumps("layout.css.prefers-color-scheme.content-override")
        chrome = self._bidi("browsingContext.getTree", {"maxDepth": 0, "moz:scope": "chrome"})["contexts"][0]["context"]
        self._bidi("script.evaluate", {
            "expression": f"Services.prefs.setIntPref({pref}, {0 if scheme == 'dark' else 1})" if scheme
                          else f"Services.prefs.clearUserPref({pref})",
            "target": {"context": chrome}, "awaitPromise": False})
        # The preference reaches the page's process a moment later; without
        # one, the look is the browser's, light when headless.
        deadline = time.time() + 10
        while not self.execute_script("return matchMedia('(prefers-color-scheme: ' + arguments[0] + ')').matches;",
                                      scheme or "light"):
            if time.time() > deadline:
                raise WebDriverException(f"the page did not take the {scheme or 'browser'} look")
            time.sleep(0.05)
        return {}

    def get_screenshot_as_base64(self):
        return self._bidi("browsingContext.captureScreenshot", {"context": self.context})["data"]

    def get_screenshot_as_png(self):
        return base64.b64decode(self.get_screenshot_as_base64())

    def save_screenshot(self, path):
        with open(path, "wb") as f:
            f.write(self.get_screenshot_as_png())
        return True

    def quit(self):
        if self.connection:
            try:
                self._bidi("browser.close", {}, 10)
            except Exception:
                pass
            self.connection.close()
            self.connection = None
        if self.process:
            # browser.close lets Firefox end on its own; a terminate follows
            # only if it has not.
            for stop in [None, self.process.terminate, self.process.kill]:
                if stop:
                    stop()
                try:
                    self.process.wait(10)
                    break
                except subprocess.TimeoutExpired:
                    pass
        shutil.rmtree(self.profile, ignore_errors=True)
