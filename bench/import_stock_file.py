#!/usr/bin/env python3
"""Writes a used-vehicle stock file of N lines as another system would: ';' separated,
windows-1252, French amounts and dates, the screen's captions as the header."""
import random
import sys

count = int(sys.argv[1])
out = sys.argv[2]
rng = random.Random(12345)
models = [("RENAULT", "CLIO"), ("RENAULT", "MEGANE"), ("PEUGEOT", "208"), ("PEUGEOT", "308"),
          ("CITROEN", "C3"), ("VOLKSWAGEN", "GOLF"), ("TOYOTA", "YARIS"), ("DACIA", "SANDERO")]
colours = ["BLANC", "NOIR", "GRIS ACIER", "BLEU", "ROUGE"]
energies = ["ESSENCE", "DIESEL", "HYBRIDE"]
with open(out, "w", encoding="cp1252", newline="") as f:
    f.write("N° de stock;Site;Marque;Modèle;Version;Couleur;Energie;Immat.;VIN;MEC;Kms;"
            "Entrée;P.A.;P.V.;Remarques\r\n")
    for i in range(count):
        brand, model = rng.choice(models)
        price = rng.randint(4000, 40000)
        plate = "%s%s-%03d-%s%s" % (chr(65 + i % 26), chr(65 + i // 26 % 26), i // 676 % 1000,
                                    chr(65 + i // 676000 % 26), "Z")
        f.write("%d;%s;%s;%s;%s %d;%s;%s;%s;VFB%014d;%02d/%02d/%d;%d;%02d/%02d/2024;"
                "%d\u00a0%03d,00;%d\u00a0%03d,50;\"Révisé, \"\"garanti\"\"\"\r\n" % (
                    100000 + i, rng.choice(["LYON", "VILLEFRANCHE"]), brand, model, model, i,
                    rng.choice(colours), rng.choice(energies), plate, i, rng.randint(1, 28),
                    rng.randint(1, 12), rng.randint(2010, 2023), rng.randint(0, 200000),
                    rng.randint(1, 28), rng.randint(1, 12), price * 8 // 10 // 1000,
                    price * 8 // 10 % 1000, price // 1000, price % 1000))
