-- Zelvan reference database (SQLite). Dates are ISO text 'yyyy-mm-dd' (photo dates
-- 'yyyy-mm-dd hh:mm:ss'); declared types drive the reply format: DATE -> dd/mm/yyyy,
-- DECIMAL -> 0.00, BOOLEAN -> True/False. Table and column names are the control's own.

-- Dealerships (Concession) and their sites; the file fee is the fixed cost line
-- added to a used vehicle sold to a private customer.
CREATE TABLE tConcessions (
  Concession    TEXT PRIMARY KEY,
  RaisonSociale TEXT NOT NULL,
  Adresse       TEXT,
  CP            TEXT,
  Ville         TEXT,
  Telephone     TEXT,
  Siret         TEXT,
  LimiteDateDeb DATE,           -- earliest date the date fields accept (OptDates)
  Doublons      TEXT,           -- a vehicle whose VIN or plate is in stock: 'refuser', else warned
  PublierVIN    BOOLEAN,        -- the public stock page and the feeds show the VIN
  FeedTokenHash TEXT            -- digest of the listing sites' feed token (as tSessions)
);

CREATE TABLE tSites (
  Site                TEXT PRIMARY KEY,
  Concession          TEXT NOT NULL REFERENCES tConcessions(Concession),
  Adresse             TEXT,
  Ville               TEXT,
  MontantFraisDossier DECIMAL NOT NULL DEFAULT 0
);

-- Users, groups and membership. Replies name a group as 'USER_' || GroupName.
-- PasswordHash is libsodium's Argon2id string (crypto_pwhash_str); NULL: no sign-in yet.
-- LastKind and LastRecord: the record the account last opened ('VO' a vehicle's idTVO, 'CL' a
-- customer's idClient), which its next sign-in opens while it is still its dealership's.
CREATE TABLE tUsers (
  idUser       INTEGER PRIMARY KEY,
  Login        TEXT NOT NULL UNIQUE,
  Nom          TEXT NOT NULL,
  Prenom       TEXT,
  Site         TEXT REFERENCES tSites(Site),
  Concession   TEXT NOT NULL REFERENCES tConcessions(Concession),
  PasswordHash TEXT,
  LastKind     TEXT,
  LastRecord   INTEGER
);

CREATE TABLE tGroups (
  idGroup   INTEGER PRIMARY KEY,
  GroupName TEXT NOT NULL UNIQUE   -- COMPTA, PROFID, SUPERADMINS, VENDEURS
);

CREATE TABLE tUserGroups (
  idUser  INTEGER NOT NULL REFERENCES tUsers(idUser),
  idGroup INTEGER NOT NULL REFERENCES tGroups(idGroup),
  PRIMARY KEY (idUser, idGroup)
);

-- Screen structure description (AxInfoStruct), one row per axStruct entry in reply
-- order. Page entries: descInfo is the kind (_TVO, _TVD, _TVN, _TCL), idNum 0..7,
-- vInfo the group of its fields, tag the table, defval the control-name prefix.
-- Field entries: descInfo is the group (or gFrev / gAct for the grid columns).
-- Positions are twips. Concession NULL: the entry holds for every dealership.
CREATE TABLE tStructure (
  idStruct   INTEGER PRIMARY KEY,
  Concession TEXT,
  descInfo   TEXT NOT NULL,
  idNum      INTEGER,
  txtInfo    TEXT,
  vInfo      TEXT,
  tControl   INTEGER,
  tInfo      INTEGER,
  "left"     INTEGER,
  "top"      INTEGER,
  width      INTEGER,
  height     INTEGER,
  length     INTEGER,
  color      INTEGER,
  tag        TEXT,
  "notNull"  TEXT,
  enabled    TEXT,
  fieldInfo  TEXT,
  defval     TEXT
);

-- Choice lists maintained from the screen. ListRubrics feeds the parameter lists
-- (Pars: RubricType is the list key, RubricText the entry); ListModels the used-vehicle
-- brands and models; ListVersions the new-vehicle brands, models and version types of
-- each dealership.
CREATE TABLE ListRubrics (
  idRubric    INTEGER PRIMARY KEY,
  RubricType  TEXT NOT NULL,
  RubricIndex INTEGER NOT NULL DEFAULT 0,
  RubricItem  TEXT,
  RubricText  TEXT NOT NULL
);
CREATE INDEX ListRubrics_Type ON ListRubrics(RubricType, RubricIndex, idRubric);

CREATE TABLE ListModels (
  idModel INTEGER PRIMARY KEY,
  VMarque TEXT NOT NULL,
  VModele TEXT NOT NULL
);
CREATE INDEX ListModels_Marque ON ListModels(VMarque, VModele);

CREATE TABLE ListVersions (
  idVersion   INTEGER PRIMARY KEY,
  VMarque     TEXT NOT NULL,
  VModele     TEXT NOT NULL,
  VVersion    TEXT NOT NULL,
  VConcession TEXT NOT NULL
);
CREATE INDEX ListVersions_Concession ON ListVersions(VConcession, VMarque, VModele);

-- Option lists of the list boxes (section OptionList || 'S', entries OptionList):
-- eText is shown, Abbr stored in the vehicle's InfoOptions as ;A;B;.
CREATE TABLE ListOptions (
  idOption   INTEGER PRIMARY KEY,
  OptionList TEXT NOT NULL,   -- VDOPTIONS, VNOPTIONS
  Abbr       TEXT NOT NULL,
  eText      TEXT NOT NULL
);

-- Vehicles of every kind: TypeVO 1 used (VO), 2 new (VN), 3 management (VD); a new
-- vehicle with StatutVD set is shown as management vehicle. idTVO is the record number
-- of the requests, idVO the key the cost lines and photos hang on.
CREATE TABLE tVehicles (
  idVO                   INTEGER PRIMARY KEY,
  idTVO                  INTEGER NOT NULL UNIQUE,
  TypeVO                 INTEGER NOT NULL DEFAULT 1,
  StatutVD               TEXT,
  Concession             TEXT NOT NULL,
  Site                   TEXT,
  idOwner                INTEGER,
  NVO                    INTEGER,
  Immatriculation        TEXT,
  NumeroSerie            TEXT,
  InfoMarque             TEXT,
  InfoModele             TEXT,
  InfoVersion            TEXT,
  InfoTypeVersion        TEXT,
  InfoCouleur            TEXT,
  InfoOptions            TEXT,
  Energie                TEXT,
  CV                     INTEGER,
  KMS                    INTEGER,
  MEC                    DATE,
  DateEntree             DATE,
  DateOrdre              DATE,
  DateDisponibilite      DATE,
  Fournisseur            TEXT,
  Destination            TEXT,
  Vendeur                TEXT,
  Acheteur               TEXT,
  PrixAchat              DECIMAL,
  PrixCatalogue          DECIMAL,
  PrixVente              DECIMAL,
  PrixReprise            DECIMAL,
  MontantReprise         DECIMAL,
  ReprPrix               DECIMAL,
  TPVO                   DECIMAL,
  ModeTVA                INTEGER,
  VFinancement           DECIMAL,
  ComFinPrevue           DECIMAL,
  ComFinRecue            DECIMAL,
  MtComVendeur           DECIMAL,
  MtComIntermediaire     DECIMAL,
  DateLivraison          DATE,
  DatePaiement           DATE,
  DatePresFinancement    DATE,
  TypeGarantie           TEXT,
  DureeGarantie          INTEGER,
  PrixGarantie           DECIMAL,
  DateValidationGarantie DATE,
  DateDebutGarantie      DATE,
  StatutVN               TEXT,
  DateCdeVW              DATE,
  DateFacture            DATE,
  DateDeclareLivre       DATE,
  DateFabrication        DATE,
  DateUpdateCde          DATE,
  DateAnnulation         DATE,
  -- stored copies of the cost totals the screen computes (written back on save)
  FrevoPrevision         DECIMAL,
  FrevoFixe              DECIMAL,
  FrevoInterne           DECIMAL,
  FrevoExterne           DECIMAL,
  Frevo                  DECIMAL,
  PremiereMain           BOOLEAN,
  NomImage               TEXT,     -- default photo
  Commentaires           TEXT,
  Boite                  TEXT,     -- gearbox
  Publie                 BOOLEAN   -- on the public stock page and the feeds while unsold
);
-- The search panel reads one view at a time, within a site, ordered by number or by
-- registration, first row only: one partial index per view and key, its WHERE the view's
-- own word for word (SQLite uses a partial index only when the query states its condition),
-- so that a search reads a few pages of its own view's rows, whatever the fleet's size. The
-- key says ASC so that PostgreSQL orders it as the searches do, NULLs first.
CREATE INDEX tVehicles_TVO_NVO ON tVehicles(Concession, Site, NVO ASC)
  WHERE TypeVO = 1;
CREATE INDEX tVehicles_TVO_Immatriculation ON tVehicles(Concession, Site, Immatriculation ASC)
  WHERE TypeVO = 1;
CREATE INDEX tVehicles_TVN_NVO ON tVehicles(Concession, Site, NVO ASC)
  WHERE TypeVO = 2 AND (StatutVD IS NULL OR StatutVD = '');
CREATE INDEX tVehicles_TVN_Immatriculation ON tVehicles(Concession, Site, Immatriculation ASC)
  WHERE TypeVO = 2 AND (StatutVD IS NULL OR StatutVD = '');
CREATE INDEX tVehicles_TVD_NVO ON tVehicles(Concession, Site, NVO ASC)
  WHERE TypeVO = 3 OR (TypeVO = 2 AND StatutVD IS NOT NULL AND StatutVD <> '');
CREATE INDEX tVehicles_TVD_Immatriculation ON tVehicles(Concession, Site, Immatriculation ASC)
  WHERE TypeVO = 3 OR (TypeVO = 2 AND StatutVD IS NOT NULL AND StatutVD <> '');

-- The vehicles in stock, which the managers' stock page reads: not delivered, not gone. Its
-- WHERE is that page's word for word.
CREATE INDEX tVehicles_Stock ON tVehicles(Concession)
  WHERE DateLivraison IS NULL AND DateAnnulation IS NULL;

-- The duplicate check's keys (db/stock_duplicates.h): VIN and registration in upper case,
-- without blanks, dashes and dots, the same expression as its query's.
CREATE INDEX tVehicles_NumeroSerie_key ON tVehicles(
  upper(replace(replace(replace(NumeroSerie, ' ', ''), '-', ''), '.', '')));
CREATE INDEX tVehicles_Immatriculation_key ON tVehicles(
  upper(replace(replace(replace(Immatriculation, ' ', ''), '-', ''), '.', '')));

-- Reconditioning cost lines of a vehicle (TypeFrevo FIXE, INTERNE, EXTERNE or other).
CREATE TABLE "tVO - Frevo" (
  idFrevo        INTEGER PRIMARY KEY,
  idVO           INTEGER NOT NULL,
  DateFrevo      DATE,
  LibelleFrevo   TEXT,
  NComptable     TEXT,
  NomFournisseur TEXT,
  NFacture       TEXT,
  TypeFrevo      TEXT,
  MontantHT      DECIMAL
);
CREATE INDEX "tVO - Frevo_idVO" ON "tVO - Frevo"(idVO);

-- Photos linked to a vehicle; files NomImage.jpg and NomImage || 'm.jpg' in the photo
-- folder.
CREATE TABLE "tVO - Liens Images" (
  idImage   INTEGER PRIMARY KEY,
  idVO      INTEGER NOT NULL,
  NumImage  INTEGER NOT NULL,
  NomImage  TEXT NOT NULL,
  DateImage TEXT              -- 'yyyy-mm-dd hh:mm:ss' as the control sends it
);
CREATE INDEX "tVO - Liens Images_idVO" ON "tVO - Liens Images"(idVO, NumImage);

-- Customers.
CREATE TABLE tClients (
  idClient         INTEGER PRIMARY KEY,
  Concession       TEXT NOT NULL,
  Site             TEXT,
  idOwner          INTEGER,
  CliCivilite      TEXT,
  CliNom           TEXT,
  CliPrenom        TEXT,
  CliAdresse       TEXT,
  CliCP            TEXT,
  CliVille         TEXT,
  CliTelephone     TEXT,
  CliPortable      TEXT,
  CliEmail         TEXT,
  CliDateNaissance DATE,
  CliDateCreation  DATE,
  CliOrigine       TEXT,
  CliCommentaires  TEXT
);
CREATE INDEX tClients_Nom ON tClients(Concession, Site, CliNom ASC);

-- Follow-up actions of a customer (the actions grid, display only).
CREATE TABLE tActions (
  idAction     INTEGER PRIMARY KEY,
  idClient     INTEGER NOT NULL REFERENCES tClients(idClient),
  DateAction   DATE,
  idCom        TEXT,      -- salesman who acted
  TypeAction   TEXT,
  SujetAction  TEXT,
  Comment      TEXT,
  DateRelance  DATE,
  RidCom       TEXT,      -- salesman who follows up
  RObjetAction TEXT
);
CREATE INDEX tActions_Client ON tActions(idClient, DateAction);

-- Signed-in sessions. Only a digest of the token is kept (BLAKE2b-256), so a copy of the
-- database opens no session. Times are Unix seconds.
CREATE TABLE tSessions (
  TokenHash TEXT PRIMARY KEY,
  idUser    INTEGER NOT NULL REFERENCES tUsers(idUser),
  Created   INTEGER NOT NULL,
  LastSeen  INTEGER NOT NULL
);

-- Every accepted write: who, when, what, and the row's values before and after (one
-- "column=value" per line).
CREATE TABLE tAudit (
  idAudit   INTEGER PRIMARY KEY,
  At        TEXT NOT NULL,      -- 'yyyy-mm-dd hh:mm:ss' UTC
  idUser    INTEGER NOT NULL,
  Action    TEXT NOT NULL,      -- INSERT, UPDATE, DELETE
  TableName TEXT NOT NULL,
  RowKey    TEXT,
  OldValues TEXT,
  NewValues TEXT
);
-- A dealership's last change (the public pages' ETag) is the newest row of its users.
CREATE INDEX tAudit_User ON tAudit(idUser, idAudit);

-- A record's rows of the audit: the stock page's price history of a vehicle.
CREATE INDEX tAudit_Row ON tAudit(TableName, RowKey);

-- Identifier counter for the :NewID / :NewIDbis placeholders of inserted rows.
CREATE TABLE tCompteurs (
  Nom    TEXT PRIMARY KEY,
  Valeur INTEGER NOT NULL
);

-- Search views, one per record kind, read by AxQuery (idtVO is the record number). Each
-- vehicle view's WHERE is also the WHERE of its two indexes above: change both together.
CREATE VIEW TVO AS
  SELECT idTVO AS idtVO, * FROM tVehicles WHERE TypeVO = 1;
CREATE VIEW TVN AS
  SELECT idTVO AS idtVO, * FROM tVehicles
  WHERE TypeVO = 2 AND (StatutVD IS NULL OR StatutVD = '');
CREATE VIEW TVD AS
  SELECT idTVO AS idtVO, * FROM tVehicles
  WHERE TypeVO = 3 OR (TypeVO = 2 AND StatutVD IS NOT NULL AND StatutVD <> '');
CREATE VIEW TCL AS
  SELECT idClient AS idtVO, * FROM tClients;
