//! The part of the trevn-sdk crate that declarations written with --lang rust-sdk name.
use core::marker::PhantomData;

pub struct FnSymbol<F> {
    pub id: u32,
    signature: PhantomData<F>,
}

impl<F> FnSymbol<F> {
    /// # Safety
    /// F must be the function type of the symbol with this id.
    pub const unsafe fn new(id: u32) -> Self {
        FnSymbol { id, signature: PhantomData }
    }
}
