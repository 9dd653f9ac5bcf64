-- Hand-over rows belong to the session that wrote them: a host that dies before
-- the library takes its rows must not hand them to the next host on the folder.
-- Rows written before this step have no session and are read by nobody.
ALTER TABLE KUVRA_SESSION ADD COLUMN SESSION_ID NUMBER;
CREATE INDEX IX_KUVRA_SESSION_SESSION ON KUVRA_SESSION (SESSION_ID);
