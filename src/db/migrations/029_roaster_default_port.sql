ALTER TABLE roasters ADD COLUMN default_port INTEGER;
