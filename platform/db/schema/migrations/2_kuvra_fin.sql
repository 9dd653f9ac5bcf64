-- Alphanumeric CNPJs (companies registered from July 2026): 12 digits or
-- capital letters, then 2 check digits. Tax numbers of digits only stay valid.
ALTER TABLE CLIENTE ALTER COLUMN CGC CHECK (CGC NOT GLOB '*[^0-9]*' OR CGC GLOB '[0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z][0-9][0-9]');
