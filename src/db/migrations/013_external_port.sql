ALTER TABLE roasters ADD COLUMN external_port INTEGER;
