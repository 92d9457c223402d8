#!/usr/bin/env python3
"""The administration pages in headless Chromium, driven over the DevTools protocol.

Signs in as the demo's administrator, creates a salesman through the forms, signs in as him
and checks that his session reaches the control's screen with his group's rights; uploads a
small stock file through the import form. Takes screenshots of the accounts list, the account
form, a refusal, the sites, the dealership, a history and the import's form and report.
Standard library only.

Usage: admin_pages_browser.py SERVER_BINARY SCREENSHOT_DIR
Exit 77 (skipped) only when chromium cannot be found.
"""

import base64
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

SKIPPED = 77


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(what, check, timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            value = check()
            if value:
                return value
        except OSError:
            pass
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


class DevTools:
    """A minimal websocket client for one page's DevTools endpoint (RFC 6455, text frames)."""

    def __init__(self, ws_url):
        url = urllib.parse.urlparse(ws_url)
        self.sock = socket.create_connection((url.hostname, url.port), timeout=30)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(
            (f"GET {url.path} HTTP/1.1\r\nHost: {url.hostname}:{url.port}\r\n"
             "Upgrade: websocket\r\nConnection: Upgrade\r\n"
             f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            head += self.sock.recv(1)
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise AssertionError("DevTools refused the websocket: " + head.decode())
        self.next_id = 0

    def _send(self, text):
        data = text.encode()
        mask = os.urandom(4)
        header = bytes([0x81])
        if len(data) < 126:
            header += bytes([0x80 | len(data)])
        elif len(data) < 65536:
            header += bytes([0x80 | 126]) + struct.pack(">H", len(data))
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", len(data))
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def _exact(self, n):
        out = b""
        while len(out) < n:
            chunk = self.sock.recv(n - len(out))
            if not chunk:
                raise AssertionError("DevTools closed the websocket")
            out += chunk
        return out

    def _receive(self):
        message = b""
        while True:
            b0, b1 = self._exact(2)
            length = b1 & 0x7F
            if length == 126:
                length = struct.unpack(">H", self._exact(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", self._exact(8))[0]
            payload = self._exact(length)
            message += payload
            if b0 & 0x80:
                return message.decode()

    def call(self, method, **params):
        self.next_id += 1
        self._send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            reply = json.loads(self._receive())
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise AssertionError(f"{method}: {reply['error']}")
                return reply.get("result", {})

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        if "exceptionDetails" in result:
            raise AssertionError(f"script failed: {expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def open(self, url):
        self.call("Page.navigate", url=url)
        self.settle()

    def settle(self):
        # A navigation replaces the document: wait until the new one is loaded.
        time.sleep(0.2)
        wait_for("the page to load", lambda: self.evaluate("document.readyState") == "complete")

    def submit(self, script):
        """Runs a script that submits a form, then waits for the answer's page."""
        self.evaluate("window.__zelvanOld = true")
        self.evaluate(script)
        wait_for("the form's answer",
                 lambda: self.evaluate("window.__zelvanOld === undefined"
                                       " && document.readyState === 'complete'"))

    def screenshot(self, path, width=1200, height=820, full=False):
        """A screenshot at that size; `full`: the whole page's height (at most 4000)."""
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=1, mobile=False)
        if full:
            height = int(self.evaluate("document.documentElement.scrollHeight"))
            self.call("Emulation.setDeviceMetricsOverride", width=width, height=min(height, 4000),
                      deviceScaleFactor=1, mobile=False)
        data = self.call("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
        print("screenshot:", path)


def js(value):
    return json.dumps(value)


def fill(fields):
    return "".join(f"document.getElementById({js(k)}).value = {js(v)};" for k, v in fields.items())


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return "/usr/bin/chromium" if os.access("/usr/bin/chromium", os.X_OK) else None


def stop_all(processes, work):
    """Ends what a test started, last first, and removes its folder."""
    for p in reversed(processes):
        p.terminate()
        try:
            p.wait(10)
        except subprocess.TimeoutExpired:
            p.kill()
    shutil.rmtree(work, ignore_errors=True)


def start_server(server_bin, db, photos, processes, env):
    """The server on a free port, on `db`; its root address once it answers."""
    port = free_port()
    processes.append(subprocess.Popen(
        [server_bin, "--db", db, "--port", str(port), "--photos", photos],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    root = f"http://127.0.0.1:{port}"
    wait_for("the server", lambda: urllib.request.urlopen(root + "/").status == 200)
    return root


def start_browser(chromium, work, processes):
    """Headless Chromium with a profile of its own in `work`; its DevTools client."""
    devtools_port = free_port()
    flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--user-data-dir=" + os.path.join(work, "profile"),
             f"--remote-debugging-port={devtools_port}", "about:blank"]
    if os.geteuid() == 0:
        flags.insert(0, "--no-sandbox")
    processes.append(subprocess.Popen([chromium] + flags, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL))

    def page_target():
        with urllib.request.urlopen(f"http://127.0.0.1:{devtools_port}/json/list") as r:
            pages = [t for t in json.load(r) if t.get("type") == "page"]
        return pages[0]["webSocketDebuggerUrl"] if pages else None

    browser = DevTools(wait_for("chromium's DevTools", page_target))
    browser.call("Page.enable")
    return browser


def sign_in(browser, root, login, password):
    """Signs in through the form; the session's BaseHRef."""
    browser.open(root + "/")
    browser.submit(fill({"login": login, "password": password}) +
                   "document.querySelector('form').submit();")
    base = browser.evaluate(
        "(document.querySelector('param[name=BaseHRef]') || {}).value || ''")
    assert base.startswith(root + "/s/"), "no session after signing in as " + login
    return base


def main():
    server_bin, shots = sys.argv[1], sys.argv[2]
    chromium = find_chromium()
    if not chromium:
        print("SKIP: chromium not found (Debian package chromium; ./zelvan test installs it)")
        return SKIPPED
    os.makedirs(shots, exist_ok=True)
    work = tempfile.mkdtemp(prefix="zelvan-browser-")
    processes = []
    try:
        db = os.path.join(work, "zelvan.db")
        env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
        subprocess.run([server_bin, "--db", db, "--demo", "--set-password", "admin"],
                       input=b"admin-secret\n", check=True, env=env, stdout=subprocess.DEVNULL)
        root = start_server(server_bin, db, os.path.join(work, "p"), processes, env)

        browser = start_browser(chromium, work, processes)


        # The administrator: the accounts list, then the new salesman's form.
        admin = sign_in(browser, root, "admin", "admin-secret")
        browser.open(admin + "admin/comptes")
        assert "Comptes de la concession ZELVAN" in browser.evaluate("document.title")
        browser.screenshot(os.path.join(shots, "accounts_list.png"))

        browser.open(admin + "admin/nouveau-compte")
        browser.evaluate(fill({"login": "vendeur2", "nom": "ROUSSEAU", "prenom": "Léa",
                               "motdepasse": "clé du vendeur", "confirmation": "clé du vendeur"}) +
                         "document.getElementById('site').value = 'LYON';")
        browser.screenshot(os.path.join(shots, "account_form.png"))
        browser.submit("document.querySelector('form.panel button[type=submit]').click();")
        url = browser.evaluate("location.href")
        assert url.endswith("admin/comptes?fait=cree"), url
        text = browser.evaluate("document.body.innerText")
        assert "Compte créé." in text and "vendeur2" in text, text

        # A refusal: the same login again, passwords that differ.
        browser.open(admin + "admin/nouveau-compte")
        browser.evaluate(fill({"login": "vendeur2", "nom": "X", "motdepasse": "a",
                               "confirmation": "b"}))
        browser.submit("document.querySelector('form.panel button[type=submit]').click();")
        text = browser.evaluate("document.body.innerText")
        assert "Les deux mots de passe tapés diffèrent." in text, text
        browser.screenshot(os.path.join(shots, "refusal.png"))

        # A new site through its form, then the list of sites and the dealership's details.
        browser.open(admin + "admin/nouveau-site")
        browser.evaluate(fill({"code": "bron", "adresse": "3 rue du Parc", "ville": "BRON",
                               "frais": "99,50"}))
        browser.submit("document.querySelector('form.panel button[type=submit]').click();")
        text = browser.evaluate("document.body.innerText")
        assert "Site créé." in text and "BRON" in text and "99,50 €" in text, text
        browser.screenshot(os.path.join(shots, "sites_list.png"))
        browser.open(admin + "admin/concession")
        assert "Garage Zelvan SAS" in browser.evaluate("document.body.innerHTML")
        # Vehicles in stock twice in the group: warned by default, refused once chosen.
        assert browser.evaluate("document.getElementById('doublons').value") == "avertir"
        browser.evaluate("document.getElementById('doublons').value = 'refuser';")
        assert browser.evaluate("document.getElementById('limite').value") == "01/01/2023"
        browser.submit("document.querySelector('form.panel button[type=submit]').click();")
        text = browser.evaluate("document.body.innerText")
        assert "Concession enregistrée." in text, text
        assert browser.evaluate("document.getElementById('doublons').value") == "refuser", text
        browser.screenshot(os.path.join(shots, "dealership_form.png"))
        browser.evaluate("document.getElementById('doublons').value = 'avertir';")
        browser.submit("document.querySelector('form.panel button[type=submit]').click();")
        assert browser.evaluate("document.getElementById('doublons').value") == "avertir"

        # A vehicle's history after an edit by the administrator, under the screen's captions.
        browser.open(admin + "AxUpdate?XMLC_OutputFormat=XML&SQLExecute=Update tVehicles set "
                     "KMS=54321 where (idVO=101)")
        browser.open(admin + "history?idVO=101")
        text = browser.evaluate("document.body.innerText")
        assert "Kms" in text and "54321" in text, text
        browser.screenshot(os.path.join(shots, "history.png"))

        # The stock's import: a small file uploaded through the form (a good line, a bad one,
        # the valid lines imported), and its report.
        stock = os.path.join(work, "stock.csv")
        with open(stock, "w", encoding="utf-8", newline="") as f:
            f.write("N° de stock;Site;Marque;Modèle;Immat.;VIN;MEC;P.V.;Couleur;Remarques\r\n"
                    "93001;LYON;RENAULT;CLIO;BR-001-AA;VFBROWSER01;31/12/2020;12 500,50;BLANC;"
                    "Première main\r\n"
                    "93002;LYON;RENAULT;CLIO;BR-002-AA;VFBROWSER02;31/13/2020;9 900;FUCHSIA;\r\n"
                    "93003;LYON;RENAULT;CLIO;ga-101-al;VFBROWSER03;31/12/2020;8 900;BLANC;\r\n")
        browser.open(admin + "admin/stock")
        assert browser.evaluate("document.title") == "Import du stock"
        browser.evaluate("document.getElementById('genre').value = 'vo';"
                         "document.querySelector('input[name=ignorer]').checked = true;")
        root_node = browser.call("DOM.getDocument")["root"]["nodeId"]
        file_node = browser.call("DOM.querySelector", nodeId=root_node,
                                 selector="#fichier")["nodeId"]
        browser.call("DOM.setFileInputFiles", files=[stock], nodeId=file_node)
        browser.screenshot(os.path.join(shots, "stock_import_form.png"))
        browser.submit("document.querySelector('form.panel button[type=submit]').click();")
        text = browser.evaluate("document.body.innerText")
        assert ("Import terminé : 2 véhicule(s) importé(s) sur 3 ligne(s), 1 importé(s) bien "
                "qu'en stock dans une autre concession, 1 ligne(s) invalide(s) laissée(s) de "
                "côté.") in text, text
        assert "Lignes invalides" in text and "31/13/2020" in text and "FUCHSIA" in text, text
        # Another dealership's vehicle with the same plate: imported, and named.
        assert "En stock dans une autre concession : importées" in text, text
        assert "n° 7101 de la concession ALPES (site ANNECY)" in text, text
        browser.screenshot(os.path.join(shots, "stock_import_report.png"))

        # A file over the upload's bound: the server answers before reading it and closes the
        # connection; the browser still shows the French refusal, not a reset connection.
        big = os.path.join(work, "big.csv")
        with open(big, "wb") as f:
            f.write(b"a;b\n" * (40 * 1024 * 1024 // 4))
        browser.open(admin + "admin/stock")
        root_node = browser.call("DOM.getDocument")["root"]["nodeId"]
        file_node = browser.call("DOM.querySelector", nodeId=root_node,
                                 selector="#fichier")["nodeId"]
        browser.call("DOM.setFileInputFiles", files=[big], nodeId=file_node)
        browser.submit("document.querySelector('form.panel button[type=submit]').click();")
        text = browser.evaluate("document.body.innerText")
        assert "Fichier trop volumineux : 32 Mo au plus par cette page." in text, text

        # The salesman reaches the control's screen, with his group's rights.
        salesman = sign_in(browser, root, "vendeur2", "clé du vendeur")
        query = "UserID={}&UserConcession=ZELVAN"

        def get(path):
            with urllib.request.urlopen(salesman + path) as r:
                return r.read().decode()

        user_id = browser.evaluate("document.querySelector('param[name=idUser]').value")
        structure = get("AxInfoStruct?" + query.format(user_id))
        assert structure.count("<axStruct>") > 50, structure[:500]
        assert "Session expirée" not in structure

        def update(sets):
            statement = urllib.parse.quote(f"Update tVehicles set {sets} where (idVO=106)")
            reply = get(f"AxUpdate?XMLC_OutputFormat=XML&{query.format(user_id)}"
                        f"&SQLExecute={statement}")
            return reply.split("<LogItems>")[1].split("</LogItems>")[0]

        assert update("Commentaires='vu par le nouveau vendeur'") == "", "a salesman's field"
        refused = update("DateValidationGarantie=#03/15/2024#")
        assert "Droits insuffisants" in refused, "an accountant's field: " + refused
        print("ok: salesman created in the browser, signed in, rights of VENDEURS")
        return 0
    finally:
        stop_all(processes, work)


if __name__ == "__main__":
    sys.exit(main())
