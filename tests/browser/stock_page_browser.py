#!/usr/bin/env python3
"""The managers' stock page in headless Chromium, driven over the DevTools protocol.

The demo's vehicles are spread over the last five months, a few sale prices changed; the
accountant joins GERANTS and signs in. Checks that the aging chart draws a bar a band with its
figures, that the filter form narrows the table, that a vehicle's price history is drawn, and
that printing keeps the charts and drops the navigation. Takes screenshots of the page, its
table, a filtered view, a vehicle's prices and the printed page.
Standard library only; the DevTools client is admin_pages_browser's.

Usage: stock_page_browser.py SERVER_BINARY SCREENSHOT_DIR
Exit 77 (skipped) only when chromium cannot be found.
"""

import datetime
import os
import sqlite3
import subprocess
import sys
import tempfile
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from admin_pages_browser import (SKIPPED, find_chromium, sign_in,  # noqa: E402
                                 start_browser, start_server, stop_all, wait_for)


def spread_stock(db):
    """Entry dates over the last 150 days, a few sold, a few gone; prices changed earlier."""
    today = datetime.date.today()
    con = sqlite3.connect(db)
    ids = [r[0] for r in con.execute(
        "SELECT idVO FROM tVehicles WHERE Concession = 'ZELVAN' ORDER BY idVO")]
    for n, vid in enumerate(ids):
        entered = today - datetime.timedelta(days=(n * 37) % 150)
        sold = (entered + datetime.timedelta(days=12)).isoformat() if n % 9 == 4 else None
        con.execute("UPDATE tVehicles SET DateEntree = ?, DateOrdre = ?, DateLivraison = NULL,"
                    " DateAnnulation = CASE WHEN ? % 11 = 10 THEN '2024-12-02' END WHERE idVO = ?",
                    (entered.isoformat(), sold, n, vid))
    con.commit()
    con.close()


def main():
    server_bin, shots = sys.argv[1], sys.argv[2]
    chromium = find_chromium()
    if not chromium:
        print("SKIP: chromium not found (Debian package chromium; ./zelvan test installs it)")
        return SKIPPED
    os.makedirs(shots, exist_ok=True)
    work = tempfile.mkdtemp(prefix="zelvan-stock-browser-")
    processes = []
    try:
        db = os.path.join(work, "zelvan.db")
        env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
        for login, password in (("admin", "admin-secret"), ("compta", "gerant-secret")):
            subprocess.run([server_bin, "--db", db, "--demo", "--set-password", login],
                           input=(password + "\n").encode(), check=True, env=env,
                           stdout=subprocess.DEVNULL)
        spread_stock(db)
        con = sqlite3.connect(db)
        con.execute("INSERT INTO tUserGroups (idUser, idGroup) SELECT 2, idGroup FROM tGroups"
                    " WHERE GroupName = 'GERANTS'")
        con.commit()
        con.close()
        root = start_server(server_bin, db, os.path.join(work, "p"), processes, env)

        browser = start_browser(chromium, work, processes)


        # Price changes by the administrator on vehicle 103, the first ones back-dated.
        admin = sign_in(browser, root, "admin", "admin-secret")
        for price in (15900, 14900, 13990):
            statement = urllib.parse.quote(
                f"Update tVehicles set PrixVente={price} where (idVO=103)")
            with urllib.request.urlopen(admin + "AxUpdate?XMLC_OutputFormat=XML&SQLExecute="
                                        + statement) as r:
                assert b"<LogItem>" not in r.read()
        con = sqlite3.connect(db)
        rows = [r[0] for r in con.execute(
            "SELECT idAudit FROM tAudit WHERE RowKey = 'idVO=103' ORDER BY idAudit")]
        today = datetime.date.today()
        for back, audit in zip((60, 25), rows):
            con.execute("UPDATE tAudit SET At = ? WHERE idAudit = ?",
                        ((today - datetime.timedelta(days=back)).isoformat() + " 10:00:00",
                         audit))
        con.execute("UPDATE tVehicles SET DateEntree = ? WHERE idVO = 103",
                    ((today - datetime.timedelta(days=95)).isoformat(),))
        con.commit()
        con.close()

        # The manager: the whole stock, its aging at a glance.
        manager = sign_in(browser, root, "compta", "gerant-secret")
        browser.open(manager + "stock")
        title = browser.evaluate("document.title")
        assert title == "Stock de la concession ZELVAN", title
        bars = browser.evaluate(
            "Array.from(document.querySelectorAll('svg.aging rect.bar'))"
            ".map(r => r.getBoundingClientRect().width)")
        assert len(bars) == 4 and all(w > 0 for w in bars), bars
        labels = browser.evaluate("document.querySelector('svg.aging').textContent")
        for text in ("0 à 30 jours", "31 à 60 jours", "61 à 90 jours", "Plus de 90 jours",
                     "immobilisés"):
            assert text in labels, labels
        text = browser.evaluate("document.body.innerText")
        assert "Administration" not in browser.evaluate(
            "document.querySelector('nav').innerText"), "a manager has no administration"
        assert "Par site et genre" in text and "LYON" in text and "VILLEFRANCHE" in text, text
        browser.screenshot(os.path.join(shots, "stock_page.png"), 1500, 900)
        browser.evaluate("document.querySelector('table.stock').scrollIntoView()")
        browser.screenshot(os.path.join(shots, "stock_table.png"), 1500, 900)

        # The filter form (GET): used vehicles over 90 days, oldest first.
        browser.evaluate("document.getElementById('filtre-genre').value = 'vo';"
                         "document.getElementById('filtre-tranche').value = 'plus-de-90';"
                         "document.getElementById('filtre-tri').value = 'jours';"
                         "document.getElementById('filtre-ordre').value = 'desc';")
        browser.submit("document.querySelector('form.filters button[type=submit]').click();")
        url = browser.evaluate("location.href")
        assert "genre=vo" in url and "tranche=plus-de-90" in url, url
        bands = browser.evaluate(
            "Array.from(document.querySelectorAll('table.stock tr td span.band'))"
            ".map(s => s.textContent)")
        assert bands and set(bands) == {"Plus de 90 jours"}, bands
        days = browser.evaluate(
            "Array.from(document.querySelectorAll('table.stock tr td strong'))"
            ".map(s => +s.textContent)")
        assert days == sorted(days, reverse=True) and days[0] > 90, days
        browser.screenshot(os.path.join(shots, "stock_filtered.png"), 1500, 900)

        # A vehicle's sale price over time, from its link in the table.
        browser.open(manager + "stock?vehicule=103")
        dots = browser.evaluate("document.querySelectorAll('svg.prices circle.price-dot').length")
        assert dots == 4, dots
        text = browser.evaluate("document.body.innerText")
        assert "Prix de vente au fil du temps" in text and "admin (Alain LEFEVRE)" in text, text
        browser.screenshot(os.path.join(shots, "stock_vehicle_prices.png"), 1200, 900)

        # On paper: no navigation nor filters, the chart and the table kept.
        browser.open(manager + "stock")
        browser.call("Emulation.setEmulatedMedia", media="print")
        hidden = browser.evaluate(
            "[getComputedStyle(document.querySelector('nav')).display,"
            " getComputedStyle(document.querySelector('form.filters')).display,"
            " getComputedStyle(document.querySelector('svg.aging')).display]")
        assert hidden[:2] == ["none", "none"] and hidden[2] != "none", hidden
        browser.screenshot(os.path.join(shots, "stock_print.png"), 1047, 900, full=True)
        browser.call("Emulation.setEmulatedMedia", media="")
        print("ok: stock page rendered, filtered, a vehicle's prices, printed")
        return 0
    finally:
        stop_all(processes, work)


if __name__ == "__main__":
    sys.exit(main())
