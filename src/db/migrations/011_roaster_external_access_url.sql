ALTER TABLE roasters ADD COLUMN external_access_url TEXT;
