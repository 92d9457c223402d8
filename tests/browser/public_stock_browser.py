#!/usr/bin/env python3
"""The public stock pages in headless Chromium, driven over the DevTools protocol.

The administrator creates the dealership's feed token on its page; then, without a session and
with scripts disabled, the public list of the demo's published vehicles is read (their photos
load), a vehicle's page is opened from it and its schema.org Car JSON-LD is parsed with its
required fields, and an unknown vehicle answers the French 404 page. Screenshots of the
dealership's page, the token page, the list, a vehicle and the 404. Standard library only.

Usage: public_stock_browser.py SERVER_BINARY SCREENSHOT_DIR
Exit 77 (skipped) only when chromium cannot be found.
"""

import json
import os
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from admin_pages_browser import (SKIPPED, find_chromium, sign_in, start_browser,  # noqa: E402
                                 start_server, stop_all, wait_for)


def status_of(url):
    try:
        with urllib.request.urlopen(url) as r:
            return r.status
    except urllib.error.HTTPError as e:
        return e.code


def main():
    server_bin, shots = sys.argv[1], sys.argv[2]
    chromium = find_chromium()
    if not chromium:
        print("SKIP: chromium not found (Debian package chromium; ./zelvan test installs it)")
        return SKIPPED
    os.makedirs(shots, exist_ok=True)
    work = tempfile.mkdtemp(prefix="zelvan-public-")
    processes = []
    try:
        db = os.path.join(work, "zelvan.db")
        photos = os.path.join(work, "photos")
        env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
        subprocess.run([server_bin, "--db", db, "--demo", "--photos", photos,
                        "--set-password", "admin"],
                       input=b"admin-secret\n", check=True, env=env, stdout=subprocess.DEVNULL)
        root = start_server(server_bin, db, photos, processes, env)

        browser = start_browser(chromium, work, processes)

        # The administrator makes the feed token on the dealership's page; it is shown once.
        admin = sign_in(browser, root, "admin", "admin-secret")
        browser.open(admin + "admin/concession")
        text = browser.evaluate("document.body.innerText")
        assert "Aucun jeton de flux : les flux sont fermés." in text, text
        browser.screenshot(os.path.join(shots, "public_dealership_settings.png"))
        browser.submit("document.querySelector('form[action=jeton-flux] button').click();")
        token = browser.evaluate("document.getElementById('jeton-flux').textContent")
        assert len(token) == 64, token
        browser.screenshot(os.path.join(shots, "public_feed_token.png"))
        with urllib.request.urlopen(f"{root}/feeds/ZELVAN/annonces.xml?jeton={token}") as r:
            listings = ElementTree.fromstring(r.read()).findall("listing")
        assert listings, "an empty feed"

        # The public pages need no script: they are read with scripts off.
        browser.call("Emulation.setScriptExecutionDisabled", value=True)
        browser.open(root + "/stock/ZELVAN/")
        browser.call("Emulation.setScriptExecutionDisabled", value=False)
        cards = browser.evaluate("document.querySelectorAll('ul.cars li').length")
        assert cards == len(listings), f"{cards} cards, {len(listings)} listings"
        wait_for("the photos", lambda: browser.evaluate(
            "Array.from(document.images).every(i => i.complete)"))
        loaded = browser.evaluate(
            "Array.from(document.images).filter(i => i.naturalWidth > 0).length")
        assert loaded > 0 and loaded == browser.evaluate("document.images.length"), loaded
        assert "€" in browser.evaluate("document.querySelector('.price').textContent")
        browser.screenshot(os.path.join(shots, "public_stock_list.png"))

        # A vehicle's page from its card, and its JSON-LD.
        browser.submit("document.querySelector('ul.cars a').click();")
        url = browser.evaluate("location.href")
        assert url.startswith(root + "/stock/ZELVAN/"), url
        car = json.loads(browser.evaluate(
            "document.querySelector('script[type=\"application/ld+json\"]').textContent"))
        assert car["@context"] == "https://schema.org" and car["@type"] == "Car", car
        for field in ("name", "brand", "model", "image", "offers", "mileageFromOdometer",
                      "fuelType"):
            assert car.get(field), f"no {field} in {car}"
        assert car["brand"]["name"] and car["offers"]["priceCurrency"] == "EUR", car
        assert float(car["offers"]["price"]) > 0, car
        assert car["mileageFromOdometer"]["unitCode"] == "KMT", car
        assert "vehicleIdentificationNumber" not in car, "the VIN while the setting is off"
        assert car["image"] and all(status_of(i) == 200 for i in car["image"]), car["image"]
        title = browser.evaluate("document.querySelector('h1').textContent")
        assert title == car["name"], (title, car["name"])
        browser.screenshot(os.path.join(shots, "public_vehicle.png"))

        browser.open(root + "/stock/ZELVAN/999999")
        text = browser.evaluate("document.body.innerText")
        assert "Ce véhicule n'est pas ou plus en vente." in text, text
        browser.screenshot(os.path.join(shots, "public_not_found.png"))
        browser.submit("document.querySelector('main a').click();")
        assert browser.evaluate("location.href") == root + "/stock/ZELVAN/"

        print(f"ok: {cards} published vehicles, JSON-LD of {car['name']}")
        return 0
    finally:
        stop_all(processes, work)


if __name__ == "__main__":
    sys.exit(main())
