-- KUVRA: shared objects of the suite (session hand-over, user rights, roles).
-- Runs inside the database attached as KUVRA, names carry no schema prefix.
-- Tables named KDB_* belong to the session layer and stay out of the dictionary.

-- Parameters the host leaves for the library before DBSync: rows named
-- "*BDE*" + parameter name. A name may repeat, N_VALUE gives the order.
CREATE TABLE KUVRA_SESSION (
    NAME                    VARCHAR2(100)   NOT NULL,
    C_VALUE                 VARCHAR2(2000),
    N_VALUE                 NUMBER
);

CREATE INDEX IX_KUVRA_SESSION_NAME ON KUVRA_SESSION (NAME);

-- Rights of a user in the current screen, read by PKG_KUVRA.get_NO_*.
-- No row, or a null flag, means the right is granted, 1 denies it.
CREATE TABLE USUARIO_DIREITO (
    USUARIO                 VARCHAR2(30)    PRIMARY KEY,
    NO_INSERT               NUMBER(1)       CHECK (NO_INSERT IN (0, 1)),
    NO_UPDATE               NUMBER(1)       CHECK (NO_UPDATE IN (0, 1)),
    NO_DELETE               NUMBER(1)       CHECK (NO_DELETE IN (0, 1))
);

-- Database roles enabled by SET ROLE. The password is stored only as a
-- salted hash, written at initialisation from a setting, never in this file.
CREATE TABLE KDB_ROLE (
    ROLE_NAME               VARCHAR2(30)    PRIMARY KEY,
    SALT                    VARCHAR2(64),
    PASSWORD_HASH           VARCHAR2(128)
);

-- Sequences of this schema (none today). LAST_NUMBER is the last value
-- handed out, the next one is LAST_NUMBER + INCREMENT_BY.
CREATE TABLE KDB_SEQUENCE (
    SEQUENCE_NAME           VARCHAR2(30)    PRIMARY KEY,
    LAST_NUMBER             NUMBER          NOT NULL DEFAULT 0,
    INCREMENT_BY            NUMBER          NOT NULL DEFAULT 1
);
